// Loading the game's images: the shipped ones, other sound BMPs, and broken
// files, each either loaded or refused with one line that says why.
#include "ui/bitmap_file.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/ui_test_support.h"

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

// A BMP with the 40-byte header: `bits` per pixel, `palette` colours after
// the header, then `pixels` as given (already padded to whole 32-bit rows).
Bytes makeBmp(int width, int height, int bits, std::uint32_t compression,
              const std::vector<std::uint32_t>& palette, const Bytes& pixels) {
    const std::uint32_t offset = 14 + 40 + 4 * static_cast<std::uint32_t>(palette.size());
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
    for (std::size_t i = 0; i < palette.size(); ++i) {
        put32(b, 54 + 4 * i, palette[i]);  // blue, green, red, 0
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

class BitmapFile : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
        set_color_depth(32);
        set_color_conversion(COLORCONV_TOTAL);
    }

    void SetUp() override { ASSERT_FALSE(folder.empty()); }

    static void write(const char* name, const Bytes& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // Each test in a folder of its own, where the game would look for its images.
    ui_test::TempFolder temp{"bitmap-file-test"};
    const std::string folder = temp.path();
    ui_test::WorkingFolder inFolder{folder};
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
        BITMAP* bitmap = loadBitmapFile(asset.name, error);
        ASSERT_NE(bitmap, nullptr) << error;
        EXPECT_EQ(bitmap->w, asset.width);
        EXPECT_EQ(bitmap->h, asset.height);
        EXPECT_EQ(error, "");
        destroy_bitmap(bitmap);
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
        BITMAP* bitmap = loadBitmapFile("image.bmp", error);
        ASSERT_NE(bitmap, nullptr) << error;
        const int pixel = getpixel(bitmap, c.x, c.y);
        EXPECT_EQ(getr(pixel), c.r);
        EXPECT_EQ(getg(pixel), c.g);
        EXPECT_EQ(getb(pixel), c.b);
        destroy_bitmap(bitmap);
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
    } else if (fault == "a width above the limit") {
        put32(b, 18, MAX_BITMAP_SIDE + 1);
        put32(b, 22, 1);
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
    {"a width above the limit", "too large"},
    {"a zero width", "invalid size"},
    {"a negative width", "invalid size"},
    {"the smallest negative height", "top-down"},
    {"rows stored top-down", "top-down"},
    {"7 bits per pixel", "unsupported 7 bits per pixel"},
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
            BITMAP* bitmap = loadBitmapFile(name, error);
            EXPECT_EQ(bitmap, nullptr);
            EXPECT_EQ(error.rfind(std::string("cannot load ") + name + " from " + folder + ": ", 0),
                      0u)
                << error;
            EXPECT_NE(error.find(f.reason), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
            if (bitmap != nullptr) {
                destroy_bitmap(bitmap);
            }
        }
    }
}

TEST_F(BitmapFile, RefusesAMissingFileAndADirectoryOfThatName) {
    std::string error;
    EXPECT_EQ(loadBitmapFile("mars.bmp", error), nullptr);
    EXPECT_EQ(error, "cannot load mars.bmp from " + folder + ": no such file");
    ASSERT_EQ(mkdir("lbox1.bmp", 0755), 0);
    EXPECT_EQ(loadBitmapFile("lbox1.bmp", error), nullptr);
    EXPECT_EQ(error, "cannot load lbox1.bmp from " + folder + ": it is a directory");
}

TEST_F(BitmapFile, RefusesBrokenRunLengthStreams) {
    const FaultCase cases[] = {
        {"without its end", "truncated or broken pixel data"},
        {"running past the right edge", "truncated or broken pixel data"},
        {"drawing above the image", "truncated or broken pixel data"},
    };
    const Bytes streams[] = {
        {4, 0, 0, 0, 4, 1},        // the second line never ends
        {5, 0, 0, 0, 4, 1, 0, 1},  // five pixels in a line of four
        {0, 2, 0, 2, 4, 1, 0, 1},  // moved up past the top line, then drawn there
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].fault);
        write("image.bmp", makeBmp(4, 2, 8, 1, {0x00ff0000, 0x0000ff00}, streams[i]));
        std::string error;
        EXPECT_EQ(loadBitmapFile("image.bmp", error), nullptr);
        EXPECT_NE(error.find(cases[i].reason), std::string::npos) << error;
    }
}

}  // namespace
