// Loading the game's images: the shipped ones, other sound BMPs, and broken
// files, each either loaded or refused with one line that says why.
#include "ui/bitmap_file.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/headless_allegro.h"
#include "tests/support/ui_test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}

std::uint32_t u32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

// A BMP with the 40-byte header: `bits` per pixel, `masks` (bit fields) then
// `palette` colours after the header, then `pixels` as given (already padded
// to whole 32-bit rows, or run-length encoded).
Bytes makeBmp(int width, int height, int bits, std::uint32_t compression,
              const std::vector<std::uint32_t>& palette, const Bytes& pixels,
              const std::vector<std::uint32_t>& masks = {}) {
    const auto tables = static_cast<std::uint32_t>(4 * (masks.size() + palette.size()));
    const std::uint32_t offset = 14 + 40 + tables;
    Bytes b(offset);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, offset + static_cast<std::uint32_t>(pixels.size()));
    put32(b, 10, offset);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, static_cast<std::uint32_t>(bits));
    put32(b, 30, compression);
    put32(b, 34, static_cast<std::uint32_t>(pixels.size()));
    put32(b, 46, static_cast<std::uint32_t>(palette.size()));
    std::size_t at = 54;
    for (std::uint32_t mask : masks) {
        put32(b, at, mask);
        at += 4;
    }
    for (std::uint32_t colour : palette) {
        put32(b, at, colour);  // blue, green, red, 0
        at += 4;
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// 2x2, 24 bits: bottom row red, blue; top row green, white (rows stored bottom-up).
Bytes small24() {
    return makeBmp(2, 2, 24, 0, {}, {0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0});
}

// 4x2, 8 bits with a palette of red and green, RLE8: bottom row 4 x red,
// top row 4 x green, then the end of the bitmap.
Bytes smallRle8() {
    return makeBmp(4, 2, 8, 1, {0x00ff0000, 0x0000ff00}, {4, 0, 0, 0, 4, 1, 0, 0, 0, 1});
}

// An image to save in some kind of BMP: true colour, or `colours` colours of a
// palette with runs of one colour among random pixels (so that run-length
// encoders use both their forms). Rows top-down.
struct SourceImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB; empty for true colour
    std::vector<std::uint32_t> pixels;   // palette indices, or 0xRRGGBB
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

SourceImage sourceImage(int width, int height, int colours, unsigned seed) {
    std::mt19937 engine(seed);
    auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
    SourceImage image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < colours; ++i) {
        image.palette.push_back(random() & 0xffffff);
    }
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        if (colours == 0) {
            value = random() & 0xffffff;
        } else if (i % 16 < 8 || i % 3 == 0) {  // a run for half of every 16 pixels
            value = random() % static_cast<std::uint32_t>(colours);
        }
        image.pixels[i] = value;
    }
    return image;
}

// Rows bottom-up, each padded to 32 bits, of `bits` per pixel; `pixel` packs
// one pixel's value (an index of up to 8 bits, or 16, 24 or 32 bits).
Bytes packRows(const SourceImage& image, int bits, std::uint32_t (*pixel)(std::uint32_t)) {
    const std::size_t rowBytes = (static_cast<std::size_t>(image.width) * bits + 31) / 32 * 4;
    Bytes rows(rowBytes * image.height);
    for (int y = 0; y < image.height; ++y) {
        unsigned char* row = &rows[(image.height - 1 - y) * rowBytes];
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t value = pixel(image.at(x, y));
            if (bits < 8) {
                const int shift = 8 - bits - (x * bits) % 8;  // the leftmost pixel is the high bits
                row[x * bits / 8] = static_cast<unsigned char>(row[x * bits / 8] | value << shift);
            } else {
                for (int byte = 0; byte < bits / 8; ++byte) {
                    row[x * bits / 8 + byte] = static_cast<unsigned char>(value >> 8 * byte);
                }
            }
        }
    }
    return rows;
}

std::uint32_t asIs(std::uint32_t value) { return value; }
std::uint32_t as555(std::uint32_t c) {
    return (c >> 19 & 0x1f) << 10 | (c >> 11 & 0x1f) << 5 | (c >> 3 & 0x1f);
}
std::uint32_t as565(std::uint32_t c) {
    return (c >> 19 & 0x1f) << 11 | (c >> 10 & 0x3f) << 5 | (c >> 3 & 0x1f);
}

// Run-length encoding as the format has it: runs of one index, literal groups
// of at least 3 padded to 16 bits, an end of line after every row and the end
// of the bitmap last. `fourBit`: two pixels a byte, high nibble first.
Bytes runLengthEncode(const SourceImage& image, bool fourBit) {
    Bytes out;
    for (int y = image.height - 1; y >= 0; --y) {
        int x = 0;
        while (x < image.width) {
            int run = 1;
            while (x + run < image.width && run < 255 && image.at(x + run, y) == image.at(x, y)) {
                ++run;
            }
            int literal = 0;  // pixels up to the next pair of equal ones
            while (x + literal < image.width && literal < 255 &&
                   (x + literal + 1 >= image.width ||
                    image.at(x + literal, y) != image.at(x + literal + 1, y))) {
                ++literal;
            }
            if (run >= 2 || literal < 3) {
                const std::uint32_t index = image.at(x, y);
                out.push_back(static_cast<unsigned char>(run));
                out.push_back(static_cast<unsigned char>(fourBit ? index << 4 | index : index));
                x += run;
                continue;
            }
            out.push_back(0);
            out.push_back(static_cast<unsigned char>(literal));
            Bytes group;
            for (int i = 0; i < literal; ++i) {
                const auto index = static_cast<unsigned char>(image.at(x + i, y));
                if (!fourBit) {
                    group.push_back(index);
                } else if (i % 2 == 0) {
                    group.push_back(static_cast<unsigned char>(index << 4));
                } else {
                    group.back() = static_cast<unsigned char>(group.back() | index);
                }
            }
            group.resize((group.size() + 1) / 2 * 2);
            out.insert(out.end(), group.begin(), group.end());
            x += literal;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

class BitmapFile : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test_support::startHeadlessAllegro()); }

    void SetUp() override { ASSERT_FALSE(folder.empty()); }

    static void write(const char* name, const Bytes& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // The file ImageMagick makes of `image` with `options`, which end in the output
    // format ("BMP3:").
    static Bytes imageMagick(const SourceImage& image, const std::string& options) {
        writeSourcePpm(image);
        const std::string command = "convert source.ppm " + options + "made.bmp";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return readFile("made.bmp");
    }

    // `name` as ImageMagick reads it: 0xRRGGBB a pixel, rows top-down.
    static std::vector<std::uint32_t> imageMagickPixels(const char* name) {
        const std::string command = std::string("convert ") + name + " -depth 8 rgb:pixels.rgb";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const Bytes rgb = readFile("pixels.rgb");
        std::vector<std::uint32_t> pixels(rgb.size() / 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] =
                static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
        }
        return pixels;
    }

    static void writeSourcePpm(const SourceImage& image) {
        const std::string header =
            "P6 " + std::to_string(image.width) + " " + std::to_string(image.height) + " 255\n";
        Bytes ppm(header.begin(), header.end());
        for (std::uint32_t value : image.pixels) {
            const std::uint32_t c = image.palette.empty() ? value : image.palette[value];
            ppm.insert(ppm.end(),
                       {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                        static_cast<unsigned char>(c)});
        }
        write("source.ppm", ppm);
    }

    // Each test in a folder of its own, where the game would look for its images.
    test_support::TempFolder temp{"bitmap-file-test"};
    const std::string folder = temp.path();
    test_support::WorkingFolder inFolder{folder};
};

struct AssetCase {
    const char* name;
    int width, height;
};

TEST_F(BitmapFile, LoadsEachShippedImageAtItsSize) {
    const AssetCase assets[] = {
        {"mars.bmp", 1024, 512}, {"lbox1.bmp", 25, 158}, {"lbox2.bmp", 75, 25}};
    for (const AssetCase& asset : assets) {
        SCOPED_TRACE(asset.name);
        write(asset.name, readFile(std::string(MARSBASE_ASSETS_DIR) + "/" + asset.name));
        std::string error;
        const test_support::Bitmap bitmap(loadBitmapFile(asset.name, error));
        ASSERT_NE(bitmap, nullptr) << error;
        EXPECT_EQ(bitmap->w, asset.width);
        EXPECT_EQ(bitmap->h, asset.height);
        EXPECT_EQ(error, "");
    }
}

TEST_F(BitmapFile, LoadsOtherSoundBmpsWithTheirColours) {
    struct Case {
        const char* what;
        Bytes bytes;
        int x, y;  // a pixel and its colour
        int r, g, b;
    };
    const Case cases[] = {
        {"24 bits", small24(), 0, 1, 255, 0, 0},
        {"24 bits, top row", small24(), 1, 0, 255, 255, 255},
        {"8 bits with a palette", makeBmp(2, 1, 8, 0, {0x000000ff, 0x0000ff00}, {1, 0, 0, 0}), 0, 0,
         0, 255, 0},
        {"run-length encoded 8 bits", smallRle8(), 3, 0, 0, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("image.bmp", c.bytes);
        std::string error;
        const test_support::Bitmap bitmap(loadBitmapFile("image.bmp", error));
        ASSERT_NE(bitmap, nullptr) << error;
        const int pixel = getpixel(bitmap.get(), c.x, c.y);
        EXPECT_EQ(getr(pixel), c.r);
        EXPECT_EQ(getg(pixel), c.g);
        EXPECT_EQ(getb(pixel), c.b);
    }
}

// How a kind of BMP is laid out, read back from the file made for it, so that
// each case holds the kind it names whatever the tool that made it chose.
struct Layout {
    std::uint32_t infoSize, bits, compression;
    int paletteColours;  // the palette's entries by the pixel offset
    bool operator==(const Layout& o) const {
        return infoSize == o.infoSize && bits == o.bits && compression == o.compression &&
               paletteColours == o.paletteColours;
    }
};

std::ostream& operator<<(std::ostream& out, const Layout& l) {
    return out << l.infoSize << "-byte header, " << l.bits << " bits, compression " << l.compression
               << ", " << l.paletteColours << " colours";
}

Layout layoutOf(const Bytes& b) {
    const std::uint32_t infoSize = u32(b, 14);
    const std::uint32_t offset = u32(b, 10);
    if (infoSize == 12) {
        return {infoSize, static_cast<std::uint32_t>(b[24] | b[25] << 8), 0,
                static_cast<int>(offset - 26) / 3};
    }
    const std::uint32_t compression = u32(b, 30);
    const std::uint32_t tables = offset - 54 - (compression == 3 ? 12 : 0);
    return {infoSize, static_cast<std::uint32_t>(b[28] | b[29] << 8), compression,
            static_cast<int>(tables) / 4};
}

// Allegro keeps 6 bits of each palette colour and 5 or 6 of a 16-bit pixel's
// channels, and scales them back otherwise than ImageMagick: off by up to 3.
// Wrong pixels are off by far more.
constexpr int EXACT = 0;
constexpr int FEWER_BITS = 4;

TEST_F(BitmapFile, LoadsEveryKindOfSoundBmpWithThePixelsImageMagickReads) {
    struct Case {
        const char* kind;
        Layout layout;
        int tolerance;
        Bytes (*make)(int seed);
    };
    // Odd widths throughout, so that every row is padded; 1 and 4 bits cross
    // their 32-pixel and 8-pixel groups.
    const Case cases[] = {
        {"1 bit, full palette",
         {40, 1, 0, 2},
         FEWER_BITS,
         [](int seed) { return imageMagick(sourceImage(37, 5, 2, seed), "-type Palette BMP3:"); }},
        {"1 bit, short palette",
         {40, 1, 0, 1},
         FEWER_BITS,
         [](int seed) {
             const SourceImage image = sourceImage(37, 5, 1, seed);
             return makeBmp(37, 5, 1, 0, image.palette, packRows(image, 1, asIs));
         }},
        {"4 bits, full palette",
         {40, 4, 0, 16},
         FEWER_BITS,
         [](int seed) { return imageMagick(sourceImage(13, 5, 16, seed), "-type Palette BMP3:"); }},
        {"4 bits, short palette",
         {40, 4, 0, 5},
         FEWER_BITS,
         [](int seed) {
             const SourceImage image = sourceImage(13, 5, 5, seed);
             return makeBmp(13, 5, 4, 0, image.palette, packRows(image, 4, asIs));
         }},
        {"8 bits, full palette",
         {40, 8, 0, 256},
         FEWER_BITS,
         [](int seed) {
             return imageMagick(sourceImage(29, 11, 256, seed),
                                "-type Palette -compress None BMP3:");
         }},
        {"8 bits, short palette",
         {40, 8, 0, 100},
         FEWER_BITS,
         [](int seed) {
             const SourceImage image = sourceImage(13, 5, 100, seed);
             return makeBmp(13, 5, 8, 0, image.palette, packRows(image, 8, asIs));
         }},
        // ImageMagick's RLE8 is sound only for widths of whole 32-bit rows.
        {"RLE8 by ImageMagick",
         {40, 8, 1, 256},
         FEWER_BITS,
         [](int seed) {
             return imageMagick(sourceImage(32, 9, 200, seed), "-type Palette BMP3:");
         }},
        {"RLE8, short palette",
         {40, 8, 1, 100},
         FEWER_BITS,
         [](int seed) {
             const SourceImage image = sourceImage(13, 5, 100, seed);
             return makeBmp(13, 5, 8, 1, image.palette, runLengthEncode(image, false));
         }},
        {"RLE4",
         {40, 4, 2, 16},
         FEWER_BITS,
         [](int seed) {
             const SourceImage image = sourceImage(13, 5, 16, seed);
             return makeBmp(13, 5, 4, 2, image.palette, runLengthEncode(image, true));
         }},
        {"16 bits, 555 without bit fields",
         {40, 16, 0, 0},
         FEWER_BITS,
         [](int seed) {
             const SourceImage image = sourceImage(13, 5, 0, seed);
             return makeBmp(13, 5, 16, 0, {}, packRows(image, 16, as555));
         }},
        {"16 bits, 555 bit fields",
         {40, 16, 3, 0},
         FEWER_BITS,
         [](int seed) {
             const SourceImage image = sourceImage(13, 5, 0, seed);
             return makeBmp(13, 5, 16, 3, {}, packRows(image, 16, as555), {0x7c00, 0x03e0, 0x1f});
         }},
        {"16 bits, 565 bit fields",
         {40, 16, 3, 0},
         FEWER_BITS,
         [](int seed) {
             const SourceImage image = sourceImage(13, 5, 0, seed);
             return makeBmp(13, 5, 16, 3, {}, packRows(image, 16, as565), {0xf800, 0x07e0, 0x1f});
         }},
        {"24 bits",
         {40, 24, 0, 0},
         EXACT,
         [](int seed) { return imageMagick(sourceImage(13, 5, 0, seed), "BMP3:"); }},
        {"32 bits",
         {40, 32, 0, 0},
         EXACT,
         [](int seed) {
             return imageMagick(sourceImage(13, 5, 0, seed),
                                "-alpha on -define bmp3:alpha=true BMP3:");
         }},
        {"32 bits, 888 bit fields",
         {40, 32, 3, 0},
         EXACT,
         [](int seed) {
             const SourceImage image = sourceImage(13, 5, 0, seed);
             return makeBmp(13, 5, 32, 3, {}, packRows(image, 32, asIs),
                            {0xff0000, 0x00ff00, 0x0000ff});
         }},
        {"OS/2 header, 24 bits",
         {12, 24, 0, 0},
         EXACT,
         [](int seed) { return imageMagick(sourceImage(13, 5, 0, seed), "BMP2:"); }},
        {"OS/2 header, 8 bits",
         {12, 8, 0, 256},
         FEWER_BITS,
         [](int seed) {
             return imageMagick(sourceImage(13, 5, 200, seed), "-type Palette BMP2:");
         }},
        {"OS/2 header, 4 bits",
         {12, 4, 0, 16},
         FEWER_BITS,
         [](int seed) { return imageMagick(sourceImage(13, 5, 16, seed), "-type Palette BMP2:"); }},
        {"an 8192x4096 map of 24 bits",
         {40, 24, 0, 0},
         EXACT,
         [](int seed) { return imageMagick(sourceImage(8192, 4096, 0, seed), "BMP3:"); }},
    };
    int seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const Bytes made = c.make(seed++);
        ASSERT_GT(made.size(), 54u);
        ASSERT_EQ(layoutOf(made), c.layout);
        write("image.bmp", made);
        const std::vector<std::uint32_t> expected = imageMagickPixels("image.bmp");
        std::string error;
        const test_support::Bitmap bitmap(loadBitmapFile("image.bmp", error));
        ASSERT_NE(bitmap, nullptr) << error;
        ASSERT_EQ(static_cast<std::size_t>(bitmap->w) * bitmap->h, expected.size());
        long wrong = 0;
        std::string first;
        for (int y = 0; y < bitmap->h; ++y) {
            for (int x = 0; x < bitmap->w; ++x) {
                const int got = getpixel(bitmap.get(), x, y);
                const std::uint32_t want = expected[static_cast<std::size_t>(y) * bitmap->w + x];
                const int channels[3][2] = {{getr(got), static_cast<int>(want >> 16 & 0xff)},
                                            {getg(got), static_cast<int>(want >> 8 & 0xff)},
                                            {getb(got), static_cast<int>(want & 0xff)}};
                bool near = true;
                for (const auto& channel : channels) {
                    near = near && std::abs(channel[0] - channel[1]) <= c.tolerance;
                }
                if (!near && wrong++ == 0) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d) is %02x%02x%02x, not %06x", x, y,
                                  getr(got), getg(got), getb(got), want);
                    first = text;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first: " << first;
    }
}

struct FaultCase {
    const char* fault;
    const char* reason;  // part of the error line
};

// Each fault made from a sound file of `name`.
Bytes withFault(const std::string& fault, const Bytes& sound, const Bytes& png) {
    Bytes b = sound;
    if (fault == "an empty file") return {};
    if (fault == "a truncated file header") return Bytes(b.begin(), b.begin() + 10);
    if (fault == "a truncated info header") return Bytes(b.begin(), b.begin() + 30);
    if (fault == "truncated pixel data") return Bytes(b.begin(), b.begin() + b.size() / 2);
    if (fault == "pixel data one byte short") return Bytes(b.begin(), b.end() - 1);
    if (fault == "absurd dimensions") {
        put32(b, 18, 100000);
        put32(b, 22, 100000);
    } else if (fault == "one pixel above the limit") {
        put32(b, 18, static_cast<std::uint32_t>(MAX_BITMAP_PIXELS / 2 + 1));
        put32(b, 22, 2);
    } else if (fault == "a zero width") {
        put32(b, 18, 0);
    } else if (fault == "a negative width") {
        put32(b, 18, static_cast<std::uint32_t>(-5));
    } else if (fault == "the smallest negative height") {
        put32(b, 22, 0x80000000u);
    } else if (fault == "rows stored top-down") {
        put32(b, 22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(u32(b, 22))));
    } else if (fault == "7 bits per pixel") {
        put16(b, 28, 7);
    } else if (fault == "an unknown compression") {
        put32(b, 30, 4);
    } else if (fault == "an unknown header size") {
        put32(b, 14, 64);
    } else if (fault == "a PNG renamed") {
        return png;
    } else if (fault == "pixels past the end") {
        put32(b, 10, static_cast<std::uint32_t>(b.size()));
    }
    return b;
}

const FaultCase FAULTS[] = {
    {"an empty file", "the file is empty"},
    {"a truncated file header", "truncated header"},
    {"a truncated info header", "truncated header"},
    {"truncated pixel data", "truncated pixel data"},
    {"pixel data one byte short", "truncated pixel data"},
    {"absurd dimensions", "too large"},
    {"one pixel above the limit", "too large"},
    {"a zero width", "invalid size"},
    {"a negative width", "invalid size"},
    {"the smallest negative height", "top-down"},
    {"rows stored top-down", "top-down"},
    {"7 bits per pixel", "unsupported 7 bits per pixel: save it with 1, 4, 8, 16, 24 or 32"},
    {"an unknown compression", "unsupported BMP compression"},
    {"an unknown header size", "unsupported BMP header"},
    {"a PNG renamed", "not a BMP file"},
    {"pixels past the end", "truncated pixel data"},
};

TEST_F(BitmapFile, RefusesEachBrokenImageWithOneLineNamingFileFolderAndReason) {
    const Bytes png =
        readFile(std::string(MARSBASE_ASSETS_DIR) + "/mars-equirectangular-512x256.png");
    for (const char* name : {"mars.bmp", "lbox1.bmp", "lbox2.bmp"}) {
        const Bytes sound = readFile(std::string(MARSBASE_ASSETS_DIR) + "/" + name);
        ASSERT_GT(sound.size(), 54u) << name;
        for (const FaultCase& f : FAULTS) {
            SCOPED_TRACE(std::string(name) + " with " + f.fault);
            write(name, withFault(f.fault, sound, png));
            std::string error;
            const test_support::Bitmap bitmap(loadBitmapFile(name, error));
            EXPECT_EQ(bitmap, nullptr);
            EXPECT_EQ(error.rfind(std::string("cannot load ") + name + " from " + folder + ": ", 0),
                      0u)
                << error;
            EXPECT_NE(error.find(f.reason), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
}

TEST_F(BitmapFile, TheUnsupportedDepthMessageListsExactlyTheDepthsTheLoaderTakes) {
    const Bytes sound = readFile(std::string(MARSBASE_ASSETS_DIR) + "/lbox1.bmp");
    std::vector<int> taken;
    std::string listed;
    for (int bits = 0; bits <= 64; ++bits) {
        Bytes b = sound;
        put16(b, 28, static_cast<std::uint32_t>(bits));
        write("lbox1.bmp", b);
        std::string error;
        const test_support::Bitmap loaded(
            loadBitmapFile("lbox1.bmp", error));  // its message counts
        // Other depths than the file's may fail later, for other reasons.
        const std::string refusal =
            "unsupported " + std::to_string(bits) + " bits per pixel: save it with ";
        const std::size_t at = error.find(refusal);
        if (at == std::string::npos) {
            taken.push_back(bits);
        } else {
            listed = error.substr(at + refusal.size());
        }
    }
    EXPECT_EQ(taken, (std::vector<int>{1, 4, 8, 16, 24, 32}));
    EXPECT_EQ(listed, "1, 4, 8, 16, 24 or 32");
}

TEST_F(BitmapFile, RefusesAMissingFileAndADirectoryOfThatName) {
    std::string error;
    EXPECT_EQ(loadBitmapFile("mars.bmp", error), nullptr);
    EXPECT_EQ(error, "cannot load mars.bmp from " + folder + ": no such file");
    ASSERT_EQ(mkdir("lbox1.bmp", 0755), 0);
    EXPECT_EQ(loadBitmapFile("lbox1.bmp", error), nullptr);
    EXPECT_EQ(error, "cannot load lbox1.bmp from " + folder + ": it is a directory");
}

// Streams that Allegro's decoder would follow out of the image (it checks no
// write) or past the end of the file, on a 4x2 image of 8 bits (or 4).
TEST_F(BitmapFile, RefusesRunLengthStreamsThatWouldWriteOutsideTheImage) {
    struct Case {
        const char* fault;
        Bytes stream;
        const char* reason;
        bool fourBit = false;
    };
    const char* pastTheEnd = "runs past the end of a line: save it uncompressed";
    const Case cases[] = {
        {"without its end", {4, 0, 0, 0, 4, 1}, "truncated pixel data"},
        {"a literal group cut short", {0, 4, 1, 1}, "truncated pixel data"},
        {"a move cut short", {0, 2, 1}, "truncated pixel data"},
        {"five pixels in a line of four", {5, 0, 0, 0, 4, 1, 0, 1}, pastTheEnd},
        {"a literal group past the line's end", {0, 5, 1, 1, 1, 1, 1, 0, 0, 1}, pastTheEnd},
        {"a move right, then pixels past the end", {0, 2, 3, 0, 2, 0, 0, 1}, pastTheEnd},
        // Allegro ends a line itself only once it is two pixels past the width.
        {"a run up to one past the width", {4, 0, 1, 0, 0, 0, 0, 1}, pastTheEnd},
        {"a move up past the top line, then pixels",
         {0, 2, 0, 2, 4, 1, 0, 1},
         "draws above the top of the image"},
        {"four-bit: five pixels in a line of four", {5, 0x12, 0, 1}, pastTheEnd, true},
        {"four-bit: a literal group of eight",
         {0, 8, 0x12, 0x34, 0x56, 0x78, 0, 1},
         pastTheEnd,
         true},
        {"four-bit: a literal group cut short",
         {0, 7, 0x12, 0x34, 0x56},
         "truncated pixel data",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        write("image.bmp", makeBmp(4, 2, c.fourBit ? 4 : 8, c.fourBit ? 2 : 1,
                                   {0x00ff0000, 0x0000ff00}, c.stream));
        std::string error;
        EXPECT_EQ(loadBitmapFile("image.bmp", error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// Allegro reads no further than its decoder needs and ends lines as it does;
// streams that stay inside the image load, whatever else the file holds.
TEST_F(BitmapFile, LoadsRunLengthStreamsThatStayInsideTheImage) {
    struct Case {
        const char* what;
        Bytes stream;
        int x, y;  // a pixel and its colour
        int green;
    };
    const Case cases[] = {
        {"the last line's end ends the picture", {4, 1, 0, 0, 4, 0, 0, 0}, 0, 0, 0},
        {"a move right past the end ends the line", {0, 2, 9, 0, 4, 1, 0, 1}, 3, 0, 255},
        {"a move up, then pixels on the top line", {0, 2, 0, 1, 4, 1, 0, 1}, 2, 0, 255},
        {"junk after the end of the bitmap", {4, 1, 0, 1, 9, 9, 9}, 0, 1, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("image.bmp", makeBmp(4, 2, 8, 1, {0x00ff0000, 0x0000ff00}, c.stream));
        std::string error;
        const test_support::Bitmap bitmap(loadBitmapFile("image.bmp", error));
        ASSERT_NE(bitmap, nullptr) << error;
        EXPECT_EQ(getg(getpixel(bitmap.get(), c.x, c.y)), c.green);
    }
}

// Allegro reads the palette as bfOffBits - 54 bytes and the pixels right after,
// wherever the header's colour count says the palette ends: a stream that
// begins inside "the palette" is the one checked.
TEST_F(BitmapFile, ChecksThePixelsWhereAllegroReadsThem) {
    // Two palette entries by the colour count, a sound stream after them; the
    // offset says the pixels start at once, so the entries are the stream.
    Bytes hidden = makeBmp(4, 2, 8, 1, {0x0000ff00, 0x00ff0000}, {4, 0, 0, 0, 4, 1, 0, 1});
    put32(hidden, 10, 54);
    put32(hidden, 54, 0x000000ff);  // 255 pixels of index 0
    std::string error;
    write("image.bmp", hidden);
    EXPECT_EQ(loadBitmapFile("image.bmp", error), nullptr);
    EXPECT_NE(error.find("runs past the end of a line"), std::string::npos) << error;

    // Bit fields: the masks follow the header and the pixels the masks, whatever
    // the offset says.
    Bytes gap = makeBmp(1, 1, 32, 3, {}, {1, 2, 3, 0, 0, 0, 0, 0}, {0xff0000, 0x00ff00, 0x0000ff});
    put32(gap, 10, 70);
    write("image.bmp", gap);
    EXPECT_EQ(loadBitmapFile("image.bmp", error), nullptr);
    EXPECT_NE(error.find("does not follow the bit fields"), std::string::npos) << error;
}

// Kinds of BMP that common programs write and Allegro cannot read safely: the
// line says what to do.
TEST_F(BitmapFile, RefusesKindsOtherProgramsWriteAndSaysWhatToDo) {
    struct Case {
        const char* kind;
        Bytes (*make)();
        const char* reason;
    };
    const Case cases[] = {
        // Its runs fill the padding of every row: past the line's end.
        {"ImageMagick's RLE8 of an odd width",
         [] { return imageMagick(sourceImage(13, 3, 200, 7), "-type Palette BMP3:"); },
         "runs past the end of a line: save it uncompressed"},
        {"ImageMagick's default BMP, version 5",
         [] { return imageMagick(sourceImage(13, 3, 0, 7), "BMP:"); },
         "unsupported BMP header of 124 bytes: save it as a Windows BMP with the 40-byte header"},
        {"ImageMagick's BMP3 of 565, whose masks are missing",
         [] { return imageMagick(sourceImage(13, 3, 0, 7), "-define bmp:subtype=RGB565 BMP3:"); },
         "bit fields without their masks: save it with 24 bits per pixel"},
        {"4444 bit fields",
         [] {
             return makeBmp(1, 1, 16, 3, {}, {0, 0, 0, 0}, {0x0f00, 0x00f0, 0x000f});
         },
         "unsupported bit fields: save it with 24 bits per pixel"},
        {"JPEG inside a BMP",
         [] {
             return makeBmp(1, 1, 24, 4, {}, {0xff, 0xd8, 0xff, 0});
         },
         "unsupported BMP compression 4: save it uncompressed"},
        {"RLE8 of 24 bits",
         [] {
             return makeBmp(1, 1, 24, 1, {}, {1, 0, 0, 1});
         },
         "unsupported run-length compression of 24 bits per pixel: save it uncompressed"},
        {"a PNG renamed",
         [] {
             return readFile(std::string(MARSBASE_ASSETS_DIR) +
                             "/mars-equirectangular-512x256.png");
         },
         "not a BMP file but a PNG image: save it as BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        write("image.bmp", c.make());
        std::string error;
        EXPECT_EQ(loadBitmapFile("image.bmp", error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
