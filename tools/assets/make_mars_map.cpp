// Makes the game's planetary map: reads an equirectangular map of Mars (a PNG,
// longitude -180 at the left, latitude +90 at the top) and writes a sinusoidal
// projection of it as a BMP, the projection the main screen's marker assumes.
// Usage: make_mars_map SOURCE.png DESTINATION.bmp
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sim/angles.h"
#include "tools/assets/bmp_writer.h"

namespace {

constexpr int MAP_WIDTH = 1024;  // pixels
constexpr int MAP_HEIGHT = 512;
constexpr int SUBSAMPLES = 4;  // per axis and output pixel: smooth rim, no aliasing near the poles

// The source in linear light, so that averaging does not darken edges.
struct LinearImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;

    const float* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

float toLinear(int srgb) {
    const double c = srgb / 255.0;
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

std::uint8_t toSrgb(double linear) {
    const double c =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    const double scaled = std::round(c * 255.0);
    return static_cast<std::uint8_t>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
}

bool readPng(const char* path, LinearImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path) == 0) {
        std::fprintf(stderr, "make_mars_map: cannot read %s: %s\n", path, png.message);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "make_mars_map: cannot decode %s: %s\n", path, png.message);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        image.rgb[i] = toLinear(bytes[i]);
    }
    return true;
}

// Bilinear sample at source position (sx, sy) in pixel units (pixel centres at
// .5); longitude wraps around, latitude is clamped at the poles.
void sampleBilinear(const LinearImage& src, double sx, double sy, double out[3]) {
    const double fx = sx - 0.5;
    const double fy = sy - 0.5;
    const double x0f = std::floor(fx);
    const double y0f = std::floor(fy);
    const double tx = fx - x0f;
    const double ty = fy - y0f;
    auto wrapX = [&src](long x) {
        return static_cast<int>(((x % src.width) + src.width) % src.width);
    };
    auto clampY = [&src](long y) {
        return static_cast<int>(y < 0 ? 0 : y >= src.height ? src.height - 1 : y);
    };
    const int x0 = wrapX(static_cast<long>(x0f));
    const int x1 = wrapX(static_cast<long>(x0f) + 1);
    const int y0 = clampY(static_cast<long>(y0f));
    const int y1 = clampY(static_cast<long>(y0f) + 1);
    for (int c = 0; c < 3; ++c) {
        const double top = src.at(x0, y0)[c] * (1 - tx) + src.at(x1, y0)[c] * tx;
        const double bottom = src.at(x0, y1)[c] * (1 - tx) + src.at(x1, y1)[c] * tx;
        out[c] = top * (1 - ty) + bottom * ty;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_mars_map SOURCE.png DESTINATION.bmp\n");
        return 2;
    }
    LinearImage source;
    if (!readPng(argv[1], source)) {
        return 1;
    }
    RgbImage map(MAP_WIDTH, MAP_HEIGHT);
    for (int y = 0; y < MAP_HEIGHT; ++y) {
        for (int x = 0; x < MAP_WIDTH; ++x) {
            double sum[3] = {0, 0, 0};
            for (int sy = 0; sy < SUBSAMPLES; ++sy) {
                for (int sx = 0; sx < SUBSAMPLES; ++sx) {
                    // Sinusoidal projection: y is linear in latitude, x is the
                    // longitude scaled by the cosine of the latitude.
                    const double px = x + (sx + 0.5) / SUBSAMPLES;
                    const double py = y + (sy + 0.5) / SUBSAMPLES;
                    const double latitude = 90.0 - py / MAP_HEIGHT * 180.0;
                    const double u = (px - MAP_WIDTH * 0.5) / (MAP_WIDTH * 0.5);  // -1..1
                    const double cosine = std::cos(latitude * PI / 180.0);
                    if (std::fabs(u) > cosine) {
                        continue;  // outside the planet: black
                    }
                    const double longitude = 180.0 * u / cosine;
                    double colour[3];
                    sampleBilinear(source, (longitude + 180.0) / 360.0 * source.width,
                                   (90.0 - latitude) / 180.0 * source.height, colour);
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += colour[c];
                    }
                }
            }
            std::uint8_t* pixel = map.at(x, y);
            for (int c = 0; c < 3; ++c) {
                pixel[c] = toSrgb(sum[c] / (SUBSAMPLES * SUBSAMPLES));
            }
        }
    }
    if (!writeBmp(argv[2], map)) {
        std::fprintf(stderr, "make_mars_map: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
