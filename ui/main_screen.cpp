#include "ui/main_screen.h"

#include <allegro.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/globals.h"
#include "sim/angles.h"
#include "sim/resource_store.h"
#include "sim/station.h"
#include "sim/station_rates.h"
#include "ui/colours.h"
#include "ui/font_text.h"
#include "ui/module_panel.h"

namespace {

// Screen layout, in pixels of the 1024x768 screen; a text's position is its
// top-left corner, and every text is in Allegro's 8-pixel font.
constexpr int MARKER_RADIUS = 5;

constexpr int STATUS_X = 10;
constexpr int NAME_Y = 550;
constexpr int POSITION_Y = 560;
constexpr int CREW_Y = 580;
constexpr int CLOCK_X = 350;
constexpr int CLOCK_Y = 550;

constexpr int HEAD_Y = 590;
constexpr int FIRST_ROW_Y = 600;
constexpr int ROW_PITCH = 10;
constexpr int LINE_BELOW_TEXT = 8;  // the grey line under each row's text

struct TableGroup {
    int firstResource;
    int lastResource;  // included
    int lineLeft;      // grey line, both ends included
    int lineRight;
    int nameX;
    int stockX;  // the "kg" column
    int flowX;   // the "Flow" column
};
constexpr TableGroup TABLE_GROUPS[] = {
    {ALUMINIUM, URANIUM, 10, 320, 10, 170, 260},
    {HYDROGEN, ORGANIC_WASTE, 350, 670, 350, 520, 610},
};

constexpr int TOTAL_X = 350;
constexpr int TOTAL_Y = 730;
constexpr int SPACE_Y = 740;

using colours::BLACK;
int white() { return colours::make(colours::WHITE); }
int grey() { return colours::make(colours::GREY); }

// A number shown with two decimals, rounded as printf rounds "%.2f".
struct TwoDecimals {
    double value;
};

// A text assembled piece by piece; numbers as printf's "%.2f" and "%i" write them.
class Text {
  public:
    Text() { buffer[0] = '\0'; }  // the rest stays unset: a frame makes 60 of these
    Text& operator<<(const char* piece) {
        const std::size_t length = std::strlen(piece);
        const std::size_t fits = std::min(length, CAPACITY - size);
        std::memcpy(buffer + size, piece, fits);
        size += fits;
        buffer[size] = '\0';
        return *this;
    }
    Text& operator<<(int value) { return put(std::to_chars(end(), limit(), value)); }
    Text& operator<<(TwoDecimals number) {
        return put(std::to_chars(end(), limit(), number.value, std::chars_format::fixed, 2));
    }
    const char* c_str() const { return buffer; }

  private:
    // A double's "%.2f" takes at most 313 characters, sign included.
    static constexpr std::size_t CAPACITY = 400;
    char* end() { return buffer + size; }
    char* limit() { return buffer + CAPACITY; }
    Text& put(std::to_chars_result result) {
        if (result.ec == std::errc()) {
            size = static_cast<std::size_t>(result.ptr - buffer);
        }
        buffer[size] = '\0';
        return *this;
    }

    char buffer[CAPACITY + 1];
    std::size_t size = 0;
};

void drawText(int x, int y, const Text& text) {
    drawFontText(backBuffer, x, y, white(), text.c_str());
}

// The map is a sinusoidal projection centred on latitude 0, longitude 0: the
// centre is the map's integer half, the offsets scale with its exact half.
void drawStationMarker(const Station& station) {
    const int w = mapBitmap->w;
    const int h = mapBitmap->h;
    const double dx =
        std::cos(station.latitude * DEGREES_TO_RADIANS) * (station.longitude / 180.0) * (w * 0.5);
    const double dy = -(station.latitude / 90.0) * (h * 0.5);
    const int markerX = static_cast<int>(w / 2 + dx);
    const int markerY = static_cast<int>(h / 2 + dy);
    circlefill(backBuffer, markerX, markerY, MARKER_RADIUS, white());
}

// The frame starts black. The map is copied opaque over its own rectangle, and
// a ready panel over its own: only the rest needs clearing. A frame is mostly
// memory traffic, and this leaves three quarters of the frame alone.
void clearAroundMapAndPanel() {
    int panelLeft = 0;
    int panelRight = 0;  // excluded; an empty span when there is no panel to draw
    int panelTop = 0;
    int panelBottom = 0;
    if (thePanel && thePanel->failure() == nullptr) {
        panelLeft = thePanel->x;
        panelRight = thePanel->x + thePanel->width();
        panelTop = thePanel->y;
        panelBottom = thePanel->y + thePanel->height();
    }
    const bool direct = is_memory_bitmap(backBuffer) && bitmap_color_depth(backBuffer) == 32;
    const auto clearSpan = [direct](int y, int left, int right) {  // right excluded
        left = std::max(left, 0);
        right = std::min(right, backBuffer->w);
        if (left >= right) {
            return;
        }
        if (direct) {
            auto* pixels = reinterpret_cast<std::uint32_t*>(backBuffer->line[y]);
            std::memset(pixels + left, BLACK, sizeof *pixels * (right - left));
        } else {
            hline(backBuffer, left, y, right - 1, BLACK);
        }
    };
    for (int y = 0; y < backBuffer->h; ++y) {
        const int left = y < mapBitmap->h ? mapBitmap->w : 0;
        if (y >= panelTop && y < panelBottom) {
            clearSpan(y, left, std::min(panelLeft, backBuffer->w));
            clearSpan(y, std::max(left, panelRight), backBuffer->w);
        } else {
            clearSpan(y, left, backBuffer->w);
        }
    }
}

// "Day %i, %.2i:00": the day counted from 1, the hour with at least two digits.
Text clockLine(int hours) {
    char line[sizeof "Day -2147483648, -2147483648:00"];
    std::snprintf(line, sizeof line, "Day %i, %.2i:00", hours / station_rates::HOURS_PER_DAY + 1,
                  hours % station_rates::HOURS_PER_DAY);
    return Text() << line;
}

void drawTableGroup(const ResourceStore& store, const TableGroup& group) {
    for (int id = group.firstResource; id <= group.lastResource; ++id) {
        const auto resource = static_cast<ResourceId>(id);
        const int y = FIRST_ROW_Y + ROW_PITCH * (id - group.firstResource);
        hline(backBuffer, group.lineLeft, y + LINE_BELOW_TEXT, group.lineRight, grey());
        drawText(group.nameX, y, Text() << RESOURCES[id].displayName);
        drawText(group.stockX, y, Text() << TwoDecimals{store.amount(resource)});
        drawText(group.flowX, y, Text() << TwoDecimals{store.lastDayFlow(resource)});
    }
}

}  // namespace

void drawMainScreen() {
    const Station& station = *theStation;
    const ResourceStore& store = station.store;

    clearAroundMapAndPanel();
    blit(mapBitmap, backBuffer, 0, 0, 0, 0, mapBitmap->w, mapBitmap->h);
    drawStationMarker(station);

    drawText(STATUS_X, NAME_Y, Text() << "Station 1: " << station.name);
    drawText(STATUS_X, POSITION_Y,
             Text() << "Lat: " << TwoDecimals{station.latitude}
                    << "; Lon: " << TwoDecimals{station.longitude});
    drawText(STATUS_X, CREW_Y, Text() << "Crew: " << static_cast<int>(station.crew.size()));
    drawText(CLOCK_X, CLOCK_Y, clockLine(hourCount));

    for (const TableGroup& group : TABLE_GROUPS) {
        drawText(group.stockX, HEAD_Y, Text() << "kg");
        drawText(group.flowX, HEAD_Y, Text() << "Flow");
    }
    for (const TableGroup& group : TABLE_GROUPS) {
        drawTableGroup(store, group);
    }

    drawText(TOTAL_X, TOTAL_Y, Text() << "Total: " << TwoDecimals{store.total} << " kg");
    drawText(TOTAL_X, SPACE_Y, Text() << "Space: " << TwoDecimals{store.capacity} << " kg");

    if (thePanel) {  // the screen can be drawn without a panel, as its tests do
        thePanel->draw(backBuffer);
    }

    scare_mouse();
    // The back buffer has the size of the screen mode (SCREEN_W x SCREEN_H).
    blit(backBuffer, screen, 0, 0, 0, 0, backBuffer->w, backBuffer->h);
    unscare_mouse();
}
