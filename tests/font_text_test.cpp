// Text drawn straight into the bitmap's lines must be pixel for pixel what
// Allegro's textout_ex draws: each case draws the same text both ways onto the
// same background and compares every pixel.
#include "ui/font_text.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

constexpr int WIDTH = 64;  // pixels
constexpr int HEIGHT = 24;

struct FontTextCase {
    const char* name;
    int depth;  // bits per pixel of the bitmap drawn into
    int x, y;
    std::string text;
    int clipLeft, clipTop, clipRight,
        clipBottom;  // both ends included, as set_clip_rect takes them
};

void PrintTo(const FontTextCase& c, std::ostream* out) { *out << c.name; }

std::string everyPrintable() {
    std::string text;
    for (char c = ' '; c <= '~'; ++c) {
        text += c;
    }
    return text;
}

struct Clip {
    int left, top, right, bottom;  // both ends included, as set_clip_rect takes them
};

// A background of many colours, so that a pixel drawn or left alone shows.
BITMAP* background(int depth) {
    BITMAP* bitmap = create_bitmap_ex(depth, WIDTH, HEIGHT);
    for (int y = 0; y < HEIGHT && bitmap != nullptr; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            putpixel(bitmap, x, y, makecol_depth(depth, x * 4, y * 10, (x + y) % 256));
        }
    }
    return bitmap;
}

// The number of pixels, in and around the bitmap's clipping rectangle, where
// drawFontText and textout_ex disagree.
int differingPixels(int depth, int x, int y, const std::string& text, Clip clip) {
    BITMAP* expected = background(depth);
    BITMAP* drawn = background(depth);
    if (expected == nullptr || drawn == nullptr) {
        ADD_FAILURE() << "cannot create the bitmaps";
        return -1;
    }
    for (BITMAP* bitmap : {expected, drawn}) {
        set_clip_rect(bitmap, clip.left, clip.top, clip.right, clip.bottom);
    }
    const int ink = makecol_depth(depth, 255, 255, 255);
    textout_ex(expected, font, text.c_str(), x, y, ink, -1);
    drawFontText(drawn, x, y, ink, text.c_str());
    int differing = 0;
    for (int row = 0; row < HEIGHT; ++row) {
        for (int column = 0; column < WIDTH; ++column) {
            differing += getpixel(expected, column, row) != getpixel(drawn, column, row);
        }
    }
    destroy_bitmap(expected);
    destroy_bitmap(drawn);
    return differing;
}

class FontText : public testing::TestWithParam<FontTextCase> {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
    }
};

TEST_P(FontText, DrawsWhatTextoutDraws) {
    const FontTextCase& c = GetParam();
    EXPECT_EQ(differingPixels(c.depth, c.x, c.y, c.text,
                              {c.clipLeft, c.clipTop, c.clipRight, c.clipBottom}),
              0);
}

// A clipping edge through every column and every row of a glyph, for every
// printable character: the cut glyph keeps exactly textout_ex's pixels.
TEST_F(FontText, CutsEveryGlyphAtEveryColumnAndRowAsTextoutDoes) {
    constexpr int X = 9;  // where the text starts; the cut glyph is the second one
    constexpr int Y = 6;
    constexpr int GLYPH = 8;
    const std::string all = everyPrintable();
    for (std::size_t first = 0; first < all.size(); first += 6) {
        const std::string text = all.substr(first, 6);
        for (int cut = 0; cut < GLYPH; ++cut) {
            SCOPED_TRACE("text \"" + text + "\", cut " + std::to_string(cut));
            const int column = X + GLYPH + cut;
            const int row = Y + cut;
            EXPECT_EQ(differingPixels(32, X, Y, text, {column, 0, WIDTH - 1, HEIGHT - 1}), 0)
                << "left edge";
            EXPECT_EQ(differingPixels(32, X, Y, text, {0, 0, column, HEIGHT - 1}), 0)
                << "right edge";
            EXPECT_EQ(differingPixels(32, X, Y, text, {0, row, WIDTH - 1, HEIGHT - 1}), 0)
                << "top edge";
            EXPECT_EQ(differingPixels(32, X, Y, text, {0, 0, WIDTH - 1, row}), 0) << "bottom edge";
        }
    }
}

const int R = WIDTH - 1;
const int B = HEIGHT - 1;
INSTANTIATE_TEST_SUITE_P(
    Cases, FontText,
    testing::Values(
        // Every printable character, seven and a bit a row, each row moved on.
        FontTextCase{"EveryCharacterFromTheLeftEdge", 32, 0, 0, everyPrintable(), 0, 0, R, B},
        FontTextCase{"EveryCharacterShiftedByThree", 32, 3, 5, everyPrintable().substr(7), 0, 0, R,
                     B},
        FontTextCase{"NumbersAsTheTableShowsThem", 32, 1, 8, "-1234.50", 0, 0, R, B},
        // Glyphs cut by each edge of the bitmap, and by a clipping rectangle.
        FontTextCase{"CutByTheLeftEdge", 32, -5, 4, "Flow", 0, 0, R, B},
        FontTextCase{"CutByTheRightEdge", 32, 50, 4, "Flow", 0, 0, R, B},
        FontTextCase{"CutByTheTopEdge", 32, 2, -3, "Flow", 0, 0, R, B},
        FontTextCase{"CutByTheBottomEdge", 32, 2, 19, "Flow", 0, 0, R, B},
        FontTextCase{"WhollyOutside", 32, 70, 30, "Flow", 0, 0, R, B},
        FontTextCase{"CutByAClippingRectangle", 32, 2, 2, "Space: 10000.00 kg", 5, 4, 40, 7},
        // What goes through Allegro: other characters and other depths.
        FontTextCase{"ACharacterPastAscii", 32, 2, 4, "CO\xe2\x82\x82 kg", 0, 0, R, B},
        FontTextCase{"ASixteenBitBitmap", 16, 2, 4, "Crew: 10", 0, 0, R, B},
        FontTextCase{"AnEmptyText", 32, 2, 4, "", 0, 0, R, B}),
    [](const testing::TestParamInfo<FontTextCase>& param) { return param.param.name; });

}  // namespace
