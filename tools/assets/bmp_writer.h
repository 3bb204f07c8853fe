#ifndef MARSBASE_TOOLS_ASSETS_BMP_WRITER_H
#define MARSBASE_TOOLS_ASSETS_BMP_WRITER_H

#include <cstdint>
#include <cstdio>
#include <vector>

// An RGB image, 8 bits a channel, rows from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3, red first

    RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}
    std::uint8_t* at(int x, int y) {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// Writes `image` as an uncompressed 24-bit BMP with the 40-byte Windows header,
// the variant every BMP reader (Allegro's included) knows. False on failure.
inline bool writeBmp(const char* path, RgbImage& image) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(image.width) * 3 + 3) / 4 * 4;
    const std::uint32_t headerBytes = 14 + 40;
    const std::uint32_t fileBytes =
        headerBytes + rowBytes * static_cast<std::uint32_t>(image.height);
    std::vector<std::uint8_t> out;
    auto put16 = [&out](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&put16](std::uint32_t v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    put32(fileBytes);
    put32(0);            // reserved
    put32(headerBytes);  // offset of the pixels
    put32(40);           // info header size
    put32(static_cast<std::uint32_t>(image.width));
    put32(static_cast<std::uint32_t>(image.height));  // positive: rows stored bottom-up
    put16(1);                                         // planes
    put16(24);                                        // bits per pixel
    put32(0);                                         // no compression
    put32(rowBytes * static_cast<std::uint32_t>(image.height));
    put32(2835);  // 72 dots per inch, in dots per metre
    put32(2835);
    put32(0);  // colours used
    put32(0);  // important colours
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(image.width) * 3; pad < rowBytes;
             ++pad) {
            out.push_back(0);
        }
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

#endif
