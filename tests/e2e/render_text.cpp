// Prints how Allegro's default font draws a text, so that screenshots of the
// game can be compared with it: a line "WIDTH HEIGHT", then HEIGHT lines of
// WIDTH characters, '#' for a pixel of the text and '.' for background.
// Usage: render_text TEXT
#include <allegro.h>

#include <cstdio>

#include "tests/support/headless_allegro.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_text TEXT\n");
        return 2;
    }
    if (!test_support::startHeadlessAllegro()) {
        std::fprintf(stderr, "render_text: cannot start Allegro\n");
        return 1;
    }
    const int width = text_length(font, argv[1]);
    const int height = text_height(font);
    BITMAP* canvas = create_bitmap(width > 0 ? width : 1, height);
    if (canvas == nullptr) {
        std::fprintf(stderr, "render_text: cannot create a bitmap\n");
        return 1;
    }
    clear_to_color(canvas, 0);
    const int white = makecol(255, 255, 255);
    textprintf_ex(canvas, font, 0, 0, white, -1, "%s", argv[1]);
    std::printf("%d %d\n", width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::putchar(getpixel(canvas, x, y) == white ? '#' : '.');
        }
        std::putchar('\n');
    }
    destroy_bitmap(canvas);
    return 0;
}
