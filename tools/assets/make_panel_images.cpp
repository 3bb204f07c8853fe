// Draws the faces of the module panel's controls:
//   lbox1.bmp, 25x158: the scroll strip, an up arrow over lines 0..78 (towards
//   the first row) and a down arrow below (towards the last);
//   lbox2.bmp, 75x25: the three buttons, open the module's dialog (a magnifier),
//   build (a plus) and dismantle (a cross).
// Usage: make_panel_images LBOX1.bmp LBOX2.bmp
#include <cmath>
#include <cstdio>
#include <functional>

#include "tools/assets/bmp_writer.h"

namespace {

constexpr int STRIP_WIDTH = 25;  // pixels
constexpr int STRIP_HEIGHT = 158;
constexpr int STRIP_SPLIT = 79;  // first line of the down half
constexpr int BUTTON_SIZE = 25;
constexpr int BUTTON_COUNT = 3;
constexpr int SUBSAMPLES = 4;  // per axis and pixel, for smooth edges

struct Colour {
    double r, g, b;
};
constexpr Colour FACE{58, 64, 76};
constexpr Colour LIGHT_EDGE{110, 118, 134};
constexpr Colour DARK_EDGE{24, 26, 32};
constexpr Colour ARROW{230, 232, 236};
constexpr Colour LENS{120, 190, 255};
constexpr Colour BUILD{96, 210, 110};
constexpr Colour DISMANTLE{235, 80, 70};

using Shape = std::function<bool(double x, double y)>;

// Paints `shape` in `colour`, weighted by how much of each pixel it covers.
void paint(RgbImage& image, const Shape& shape, Colour colour) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int inside = 0;
            for (int sy = 0; sy < SUBSAMPLES; ++sy) {
                for (int sx = 0; sx < SUBSAMPLES; ++sx) {
                    inside += shape(x + (sx + 0.5) / SUBSAMPLES, y + (sy + 0.5) / SUBSAMPLES);
                }
            }
            const double a = static_cast<double>(inside) / (SUBSAMPLES * SUBSAMPLES);
            std::uint8_t* p = image.at(x, y);
            const double c[3] = {colour.r, colour.g, colour.b};
            for (int i = 0; i < 3; ++i) {
                p[i] = static_cast<std::uint8_t>(std::lround(p[i] * (1 - a) + c[i] * a));
            }
        }
    }
}

Shape rectangle(double left, double top, double right, double bottom) {
    return [=](double x, double y) { return x >= left && x < right && y >= top && y < bottom; };
}

Shape triangle(double ax, double ay, double bx, double by, double cx, double cy) {
    return [=](double x, double y) {
        auto side = [&](double x1, double y1, double x2, double y2) {
            return (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
        };
        const double d1 = side(ax, ay, bx, by);
        const double d2 = side(bx, by, cx, cy);
        const double d3 = side(cx, cy, ax, ay);
        return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
    };
}

// A stroke of `width` from (ax, ay) to (bx, by) with round ends.
Shape stroke(double ax, double ay, double bx, double by, double width) {
    return [=](double x, double y) {
        const double vx = bx - ax;
        const double vy = by - ay;
        double t = ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy);
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const double dx = x - (ax + t * vx);
        const double dy = y - (ay + t * vy);
        return dx * dx + dy * dy <= width * width / 4;
    };
}

Shape ring(double cx, double cy, double inner, double outer) {
    return [=](double x, double y) {
        const double d = std::hypot(x - cx, y - cy);
        return d >= inner && d <= outer;
    };
}

Shape disc(double cx, double cy, double radius) { return ring(cx, cy, -1, radius); }

// A raised button face filling the box, lit from the top left.
void paintButton(RgbImage& image, int left, int top, int width, int height) {
    paint(image, rectangle(left, top, left + width, top + height), DARK_EDGE);
    paint(image, rectangle(left, top, left + width - 1, top + height - 1), LIGHT_EDGE);
    paint(image, rectangle(left + 1, top + 1, left + width - 1, top + height - 1), FACE);
}

void drawScrollStrip(RgbImage& image) {
    paintButton(image, 0, 0, STRIP_WIDTH, STRIP_SPLIT);
    paintButton(image, 0, STRIP_SPLIT, STRIP_WIDTH, STRIP_HEIGHT - STRIP_SPLIT);
    const double centreX = STRIP_WIDTH / 2.0;
    const double upY = STRIP_SPLIT / 2.0;
    const double downY = STRIP_SPLIT + (STRIP_HEIGHT - STRIP_SPLIT) / 2.0;
    paint(image, triangle(centreX, upY - 6, centreX + 7, upY + 5, centreX - 7, upY + 5), ARROW);
    paint(image, triangle(centreX - 7, downY - 5, centreX + 7, downY - 5, centreX, downY + 6),
          ARROW);
}

void drawButtons(RgbImage& image) {
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        paintButton(image, i * BUTTON_SIZE, 0, BUTTON_SIZE, BUTTON_SIZE);
    }
    // Open the dialog: a magnifying glass, to look into the module.
    paint(image, stroke(14.5, 14.5, 20, 20, 3.2), ARROW);
    paint(image, disc(10.5, 10.5, 4.6), LENS);
    paint(image, ring(10.5, 10.5, 4.6, 6.6), ARROW);
    // Build: a plus.
    const double plusX = BUTTON_SIZE * 1.5;
    paint(image, stroke(plusX, 6, plusX, 19, 4), BUILD);
    paint(image, stroke(plusX - 6.5, 12.5, plusX + 6.5, 12.5, 4), BUILD);
    // Dismantle: a cross.
    const double crossX = BUTTON_SIZE * 2.5;
    paint(image, stroke(crossX - 5.5, 7, crossX + 5.5, 18, 4), DISMANTLE);
    paint(image, stroke(crossX + 5.5, 7, crossX - 5.5, 18, 4), DISMANTLE);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_panel_images LBOX1.bmp LBOX2.bmp\n");
        return 2;
    }
    RgbImage strip(STRIP_WIDTH, STRIP_HEIGHT);
    drawScrollStrip(strip);
    RgbImage buttons(BUTTON_SIZE * BUTTON_COUNT, BUTTON_SIZE);
    drawButtons(buttons);
    if (!writeBmp(argv[1], strip) || !writeBmp(argv[2], buttons)) {
        std::fprintf(stderr, "make_panel_images: cannot write the images\n");
        return 1;
    }
    return 0;
}
