#include "ui/font_text.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ui/colours.h"

namespace {

constexpr int GLYPH_SIZE = 8;  // Allegro's default font: 8 x 8 pixels, fixed width
constexpr char FIRST_GLYPH = ' ';
constexpr char LAST_GLYPH = '~';
constexpr int GLYPH_COUNT = LAST_GLYPH - FIRST_GLYPH + 1;
constexpr int DIRECT_DEPTH = 32;  // bits per pixel of the bitmaps drawn into directly

struct GlyphMasks {
    const FONT* font = nullptr;  // the font they were read from
    bool usable = false;         // that font is 8 x 8 in every printable character
    std::uint8_t rows[GLYPH_COUNT][GLYPH_SIZE] = {};  // bit k: column k is drawn
};

// Reads each printable character's glyph back from a scratch bitmap.
void readGlyphs(GlyphMasks& masks) {
    masks = GlyphMasks{};
    masks.font = font;
    BITMAP* scratch = create_bitmap_ex(DIRECT_DEPTH, GLYPH_SIZE, GLYPH_SIZE);
    if (scratch == nullptr) {
        return;
    }
    const int ink = makecol_depth(DIRECT_DEPTH, 255, 255, 255);
    masks.usable = text_height(font) == GLYPH_SIZE;
    for (int c = 0; c < GLYPH_COUNT && masks.usable; ++c) {
        const char text[] = {static_cast<char>(FIRST_GLYPH + c), '\0'};
        masks.usable = text_length(font, text) == GLYPH_SIZE;
        clear_to_color(scratch, colours::BLACK);
        textout_ex(scratch, font, text, 0, 0, ink, colours::TRANSPARENT);
        for (int row = 0; row < GLYPH_SIZE; ++row) {
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(scratch->line[row]);
            for (int column = 0; column < GLYPH_SIZE; ++column) {
                if (pixels[column] != colours::BLACK) {
                    masks.rows[c][row] |= static_cast<std::uint8_t>(1u << column);
                }
            }
        }
    }
    destroy_bitmap(scratch);
}

const GlyphMasks& glyphMasks() {
    static GlyphMasks masks;
    if (masks.font != font) {
        readGlyphs(masks);
    }
    return masks;
}

bool printable(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < FIRST_GLYPH || *c > LAST_GLYPH) {
            return false;
        }
    }
    return true;
}

// Four pixels at once (SSE2 on x86-64): a glyph row is two of them, each
// blended with a lane mask, so a row costs the same whatever its pixels.
using FourPixels = std::uint32_t __attribute__((vector_size(16)));
constexpr int LANES = 4;

struct LaneMasks {
    FourPixels of[1 << LANES];  // of[b]: lane k all ones where bit k of b is set
    LaneMasks() : of{} {
        for (unsigned bits = 0; bits < (1u << LANES); ++bits) {
            for (int lane = 0; lane < LANES; ++lane) {
                of[bits][lane] = (bits >> lane & 1u) != 0 ? ~0u : 0u;
            }
        }
    }
};
const LaneMasks LANE_MASKS;

void blendFour(std::uint32_t* pixels, unsigned bits, FourPixels ink) {
    if (bits == 0) {
        return;
    }
    const FourPixels mask = LANE_MASKS.of[bits];
    FourPixels shown;
    std::memcpy(&shown, pixels, sizeof shown);
    shown = (shown & ~mask) | (ink & mask);
    std::memcpy(pixels, &shown, sizeof shown);
}

// A glyph wholly inside the clipping rectangle.
void drawWholeGlyph(BITMAP* bitmap, int x, int y, const std::uint8_t* rows, FourPixels ink) {
    for (int row = 0; row < GLYPH_SIZE; ++row) {
        const unsigned bits = rows[row];
        if (bits != 0) {
            auto* pixels = reinterpret_cast<std::uint32_t*>(bitmap->line[y + row]) + x;
            blendFour(pixels, bits & 0xFu, ink);
            blendFour(pixels + LANES, bits >> LANES, ink);
        }
    }
}

// A glyph cut by the clipping rectangle: pixel by pixel, each one tested.
void drawClippedGlyph(BITMAP* bitmap, int x, int y, const std::uint8_t* rows, std::uint32_t ink) {
    const int top = std::max(y, bitmap->ct);
    const int bottom = std::min(y + GLYPH_SIZE, bitmap->cb);  // excluded
    for (int line = top; line < bottom; ++line) {
        auto* pixels = reinterpret_cast<std::uint32_t*>(bitmap->line[line]);
        for (int column = 0; column < GLYPH_SIZE; ++column) {
            const int at = x + column;
            if ((rows[line - y] >> column & 1u) != 0 && at >= bitmap->cl && at < bitmap->cr) {
                pixels[at] = ink;
            }
        }
    }
}

}  // namespace

void drawFontText(BITMAP* bitmap, int x, int y, int colour, const char* text) {
    const GlyphMasks& masks = glyphMasks();
    if (!masks.usable || !is_memory_bitmap(bitmap) || bitmap_color_depth(bitmap) != DIRECT_DEPTH ||
        !printable(text)) {
        textout_ex(bitmap, font, text, x, y, colour, colours::TRANSPARENT);
        return;
    }
    const auto ink = static_cast<std::uint32_t>(colour);
    const FourPixels inks = {ink, ink, ink, ink};
    const bool rowsInside = y >= bitmap->ct && y + GLYPH_SIZE <= bitmap->cb;
    for (const char* c = text; *c != '\0' && x < bitmap->cr; ++c, x += GLYPH_SIZE) {
        const std::uint8_t* rows = masks.rows[*c - FIRST_GLYPH];
        if (rowsInside && x >= bitmap->cl && x + GLYPH_SIZE <= bitmap->cr) {
            drawWholeGlyph(bitmap, x, y, rows, inks);
        } else if (x + GLYPH_SIZE > bitmap->cl) {
            drawClippedGlyph(bitmap, x, y, rows, ink);
        }
    }
}
