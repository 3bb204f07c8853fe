#include "ui/main_screen.h"

#include <allegro.h>

#include <cmath>

#include "app/globals.h"
#include "sim/angles.h"
#include "sim/resource_store.h"
#include "sim/station.h"
#include "sim/station_rates.h"
#include "ui/colours.h"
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
using colours::TRANSPARENT;
int white() { return colours::make(colours::WHITE); }
int grey() { return colours::make(colours::GREY); }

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

void drawTableGroup(const ResourceStore& store, const TableGroup& group) {
    for (int id = group.firstResource; id <= group.lastResource; ++id) {
        const auto resource = static_cast<ResourceId>(id);
        const int y = FIRST_ROW_Y + ROW_PITCH * (id - group.firstResource);
        hline(backBuffer, group.lineLeft, y + LINE_BELOW_TEXT, group.lineRight, grey());
        textout_ex(backBuffer, font, RESOURCES[id].displayName, group.nameX, y, white(),
                   TRANSPARENT);
        textprintf_ex(backBuffer, font, group.stockX, y, white(), TRANSPARENT, "%.2f",
                      store.amount(resource));
        textprintf_ex(backBuffer, font, group.flowX, y, white(), TRANSPARENT, "%.2f",
                      store.lastDayFlow(resource));
    }
}

}  // namespace

void drawMainScreen() {
    const Station& station = *theStation;
    const ResourceStore& store = station.store;

    clear_to_color(backBuffer, BLACK);
    blit(mapBitmap, backBuffer, 0, 0, 0, 0, mapBitmap->w, mapBitmap->h);
    drawStationMarker(station);

    textprintf_ex(backBuffer, font, STATUS_X, NAME_Y, white(), TRANSPARENT, "Station 1: %s",
                  station.name);
    textprintf_ex(backBuffer, font, STATUS_X, POSITION_Y, white(), TRANSPARENT,
                  "Lat: %.2f; Lon: %.2f", station.latitude, station.longitude);
    textprintf_ex(backBuffer, font, STATUS_X, CREW_Y, white(), TRANSPARENT, "Crew: %i",
                  static_cast<int>(station.crew.size()));
    // The day counted from 1, the hour with at least two digits.
    textprintf_ex(backBuffer, font, CLOCK_X, CLOCK_Y, white(), TRANSPARENT, "Day %i, %.2i:00",
                  hourCount / station_rates::HOURS_PER_DAY + 1,
                  hourCount % station_rates::HOURS_PER_DAY);

    for (const TableGroup& group : TABLE_GROUPS) {
        textout_ex(backBuffer, font, "kg", group.stockX, HEAD_Y, white(), TRANSPARENT);
        textout_ex(backBuffer, font, "Flow", group.flowX, HEAD_Y, white(), TRANSPARENT);
    }
    for (const TableGroup& group : TABLE_GROUPS) {
        drawTableGroup(store, group);
    }

    textprintf_ex(backBuffer, font, TOTAL_X, TOTAL_Y, white(), TRANSPARENT, "Total: %.2f kg",
                  store.total);
    textprintf_ex(backBuffer, font, TOTAL_X, SPACE_Y, white(), TRANSPARENT, "Space: %.2f kg",
                  store.capacity);

    if (thePanel) {  // the screen can be drawn without a panel, as its tests do
        thePanel->draw(backBuffer);
    }

    scare_mouse();
    // The back buffer has the size of the screen mode (SCREEN_W x SCREEN_H).
    blit(backBuffer, screen, 0, 0, 0, 0, backBuffer->w, backBuffer->h);
    unscare_mouse();
}
