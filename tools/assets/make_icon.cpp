// Makes the game's icon: the planet seen from space above the base, drawn from
// the game's equirectangular map of Mars, lit from the upper left, with the
// base's white dot in the middle and a transparent background. The desktop's
// icons are PNG files; the window's icon is XPM data, a C array that the game
// compiles in (X11 takes it as the window's icon pixmap).
// Usage: make_icon SOURCE.png SIZE DESTINATION.png
//        make_icon SOURCE.png SIZE DESTINATION.xpm   (the array is marsbase_icon_xpm)
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sim/angles.h"
#include "sim/station_rates.h"

namespace {

constexpr int SUBSAMPLES = 4;                    // per axis and pixel: a smooth rim
constexpr double DISC_SHARE = 0.94;              // of the icon's width that the planet fills
constexpr double AMBIENT = 0.25;                 // light on the night side
constexpr double LIGHT[3] = {-0.45, 0.5, 0.74};  // towards the sun: left, up, out of the icon
constexpr double DOT_SHARE = 0.045;              // of the icon's width: the dot's radius
constexpr double RING_SHARE = 0.02;  // dark ring around the dot, so it shows on bright ground
constexpr int MIN_SIZE = 16;
constexpr int MAX_SIZE = 1024;
// XPM has no partial transparency: a pixel is drawn where the planet covers at
// least half of it.
constexpr int XPM_OPAQUE_FROM = 128;  // alpha, of 255
constexpr const char* XPM_NAME = "marsbase_icon_xpm";
// The characters that name a colour in XPM data: none that C strings escape.
constexpr const char XPM_CHARACTERS[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:;-+=*#@$%&";

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

bool readPng(const char* file, Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file)) {
        std::fprintf(stderr, "make_icon: cannot read %s: %s\n", file, png.message);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "make_icon: cannot read %s: %s\n", file, png.message);
        return false;
    }
    return true;
}

double radians(double degrees) { return degrees * PI / 180.0; }

// The map's colour at a point of the planet, bilinear, wrapping in longitude.
void sample(const Image& map, double latitude, double longitude, double rgb[3]) {
    const double u = (longitude + 180.0) / 360.0 * map.width - 0.5;
    const double v = (90.0 - latitude) / 180.0 * map.height - 0.5;
    const int x0 = static_cast<int>(std::floor(u));
    const int y0 = static_cast<int>(std::floor(v));
    const double fx = u - x0;
    const double fy = v - y0;
    for (int c = 0; c < 3; ++c) {
        rgb[c] = 0.0;
    }
    for (int dy = 0; dy < 2; ++dy) {
        const int y = std::clamp(y0 + dy, 0, map.height - 1);
        for (int dx = 0; dx < 2; ++dx) {
            const int x = ((x0 + dx) % map.width + map.width) % map.width;
            const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            const unsigned char* pixel =
                &map.rgb[(static_cast<std::size_t>(y) * map.width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                rgb[c] += weight * pixel[c];
            }
        }
    }
}

// One sample of the icon at (px, py), the disc's centre at 0 and its radius 1.
// Returns its coverage (0 outside the planet) and fills rgb.
double shade(const Image& map, double px, double py, double iconSize, double rgb[3]) {
    const double rho2 = px * px + py * py;
    if (rho2 > 1.0) {
        return 0.0;
    }
    const double dotRadius = DOT_SHARE * iconSize / (DISC_SHARE * iconSize / 2);
    const double ringRadius = dotRadius + RING_SHARE * iconSize / (DISC_SHARE * iconSize / 2);
    if (rho2 <= dotRadius * dotRadius) {
        rgb[0] = rgb[1] = rgb[2] = 255.0;
        return 1.0;
    }
    if (rho2 <= ringRadius * ringRadius) {
        rgb[0] = 40.0;
        rgb[1] = rgb[2] = 20.0;
        return 1.0;
    }
    // Orthographic view from above the base: back to latitude and longitude.
    const double z = std::sqrt(1.0 - rho2);
    const double lat0 = radians(station_rates::STATION_LATITUDE);
    const double latitude = std::asin(z * std::sin(lat0) + py * std::cos(lat0)) * 180.0 / PI;
    const double longitude = station_rates::STATION_LONGITUDE +
                             std::atan2(px, z * std::cos(lat0) - py * std::sin(lat0)) * 180.0 / PI;
    sample(map, latitude, longitude > 180.0 ? longitude - 360.0 : longitude, rgb);
    const double norm = std::sqrt(LIGHT[0] * LIGHT[0] + LIGHT[1] * LIGHT[1] + LIGHT[2] * LIGHT[2]);
    const double lit = std::max(0.0, (px * LIGHT[0] + py * LIGHT[1] + z * LIGHT[2]) / norm);
    const double light = AMBIENT + (1.0 - AMBIENT) * lit;
    for (int c = 0; c < 3; ++c) {
        rgb[c] *= light;
    }
    return 1.0;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool writePng(const char* file, int size, const std::vector<unsigned char>& rgba) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(size);
    png.height = static_cast<png_uint_32>(size);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, file, 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", file, png.message);
        return false;
    }
    return true;
}

// XPM 3 as a C array of strings: the size and the colours, then one string a
// row, each pixel named by the same number of characters.
bool writeXpm(const char* file, int size, const std::vector<unsigned char>& rgba) {
    constexpr long TRANSPARENT = -1;
    const std::size_t base = sizeof XPM_CHARACTERS - 1;
    std::vector<long> pixels(static_cast<std::size_t>(size) * size);
    std::map<long, std::string> names{{TRANSPARENT, ""}};
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const unsigned char* p = &rgba[i * 4];
        pixels[i] =
            p[3] >= XPM_OPAQUE_FROM ? (long{p[0]} << 16) | (long{p[1]} << 8) | p[2] : TRANSPARENT;
        names.emplace(pixels[i], "");
    }
    int perPixel = 1;
    for (std::size_t capacity = base; capacity < names.size(); capacity *= base) {
        ++perPixel;
    }
    std::size_t index = 0;
    for (auto& [colour, name] : names) {
        std::size_t rest = index++;
        for (int c = 0; c < perPixel; ++c, rest /= base) {
            name += XPM_CHARACTERS[rest % base];
        }
    }
    std::FILE* out = std::fopen(file, "w");
    if (out == nullptr) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", file, std::strerror(errno));
        return false;
    }
    std::fprintf(out, "/* XPM */\nstatic const char* const %s[] = {\n\"%d %d %zu %d\",\n", XPM_NAME,
                 size, size, names.size(), perPixel);
    for (const auto& [colour, name] : names) {
        if (colour == TRANSPARENT) {
            std::fprintf(out, "\"%s c None\",\n", name.c_str());
        } else {
            std::fprintf(out, "\"%s c #%06lX\",\n", name.c_str(), colour);
        }
    }
    for (int y = 0; y < size; ++y) {
        std::string row;
        for (int x = 0; x < size; ++x) {
            row += names[pixels[static_cast<std::size_t>(y) * size + x]];
        }
        std::fprintf(out, "\"%s\"%s\n", row.c_str(), y + 1 < size ? "," : "};");
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", file, std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icon SOURCE.png SIZE DESTINATION.png|.xpm\n");
        return 2;
    }
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || size < MIN_SIZE || size > MAX_SIZE) {
        std::fprintf(stderr, "make_icon: SIZE must be %i to %i pixels: '%s'\n", MIN_SIZE, MAX_SIZE,
                     argv[2]);
        return 2;
    }
    Image map;
    if (!readPng(argv[1], map)) {
        return 1;
    }
    const int n = static_cast<int>(size);
    const double radius = DISC_SHARE * n / 2;
    std::vector<unsigned char> rgba(static_cast<std::size_t>(n) * n * 4);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double sum[3] = {0, 0, 0};
            double coverage = 0;
            for (int sy = 0; sy < SUBSAMPLES; ++sy) {
                for (int sx = 0; sx < SUBSAMPLES; ++sx) {
                    const double px = (x + (sx + 0.5) / SUBSAMPLES - n / 2.0) / radius;
                    const double py = (n / 2.0 - y - (sy + 0.5) / SUBSAMPLES) / radius;
                    double rgb[3] = {0, 0, 0};
                    const double covered = shade(map, px, py, n, rgb);
                    coverage += covered;
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += covered * rgb[c];
                    }
                }
            }
            unsigned char* pixel = &rgba[(static_cast<std::size_t>(y) * n + x) * 4];
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<unsigned char>(
                    coverage > 0 ? std::lround(std::min(255.0, sum[c] / coverage)) : 0);
            }
            pixel[3] = static_cast<unsigned char>(
                std::lround(255.0 * coverage / (SUBSAMPLES * SUBSAMPLES)));
        }
    }
    const bool written =
        endsWith(argv[3], ".xpm") ? writeXpm(argv[3], n, rgba) : writePng(argv[3], n, rgba);
    return written ? 0 : 1;
}
