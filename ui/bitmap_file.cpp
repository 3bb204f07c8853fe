#include "ui/bitmap_file.h"

#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// BMP layout: a 14-byte file header, then an info header of 40 bytes (Windows)
// or 12 bytes (OS/2), the palette for up to 8 bits per pixel, then the pixels.
constexpr std::size_t FILE_HEADER_SIZE = 14;
constexpr std::uint32_t WINDOWS_INFO_SIZE = 40;
constexpr std::uint32_t OS2_INFO_SIZE = 12;
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::size_t BITFIELD_MASKS_SIZE = 12;  // three 32-bit masks after the info header
// Room in a file of the largest image for its headers and palette, in bytes.
constexpr off_t HEADER_ALLOWANCE = 1 << 16;

std::uint32_t u16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) {
    return u16(b, at) | u16(b, at + 2) << 16;
}
std::int32_t s32(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::int32_t>(u32(b, at));
}

bool readWholeFile(const char* fileName, std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        return false;
    }
    unsigned char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// Walks a run-length encoded pixel stream as Allegro's decoder reads it and
// tells whether every pixel it writes lies inside the image (the decoder does
// not check) and the stream ends before the file does. The decoder stops at
// the end-of-bitmap code or after the end of its last line.
bool rleStreamIsSound(const std::vector<unsigned char>& b, std::size_t at, long width, long height,
                      bool fourBit) {
    long x = 0;
    long y = 0;  // lines from the bottom, as stored
    auto writes = [&](long pixels) {
        const bool inside = y < height && x + pixels <= width;
        x += pixels;
        return inside;
    };
    while (at + 2 <= b.size()) {
        const unsigned count = b[at];
        const unsigned code = b[at + 1];
        at += 2;
        if (count > 0) {  // a run of `count` pixels
            if (!writes(count)) {
                return false;
            }
        } else if (code == 0) {  // end of line
            x = 0;
            if (++y >= height) {
                return true;
            }
        } else if (code == 1) {  // end of bitmap
            return true;
        } else if (code == 2) {  // move right and up
            if (at + 2 > b.size()) {
                return false;
            }
            x += b[at];
            y += b[at + 1];
            at += 2;
        } else {  // `code` literal pixels, padded to 16 bits
            const std::size_t bytes = fourBit ? (code + 1) / 2 : code;
            at += (bytes + 1) / 2 * 2;
            if (at > b.size() || !writes(code)) {
                return false;
            }
        }
    }
    return false;
}

std::string checkBytes(const std::vector<unsigned char>& b) {
    if (b.empty()) {
        return "the file is empty";
    }
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M') {
        return "not a BMP file";
    }
    if (b.size() < FILE_HEADER_SIZE + 4) {
        return "truncated header";
    }
    const std::uint32_t pixelOffset = u32(b, 10);
    const std::uint32_t infoSize = u32(b, FILE_HEADER_SIZE);
    if (infoSize != WINDOWS_INFO_SIZE && infoSize != OS2_INFO_SIZE) {
        return "unsupported BMP header of " + std::to_string(infoSize) + " bytes";
    }
    if (b.size() < FILE_HEADER_SIZE + infoSize) {
        return "truncated header";
    }
    const std::size_t info = FILE_HEADER_SIZE;
    long width;
    long height;
    std::uint32_t bitsPerPixel;
    std::uint32_t compression = BI_RGB;
    std::uint32_t colours = 0;
    std::size_t paletteEntrySize;
    if (infoSize == OS2_INFO_SIZE) {
        width = u16(b, info + 4);
        height = u16(b, info + 6);
        bitsPerPixel = u16(b, info + 10);
        paletteEntrySize = 3;
    } else {
        width = s32(b, info + 4);
        height = s32(b, info + 8);
        bitsPerPixel = u16(b, info + 14);
        compression = u32(b, info + 16);
        colours = u32(b, info + 32);
        paletteEntrySize = 4;
    }
    if (height < 0) {
        return "unsupported top-down BMP (negative height)";  // Allegro 4 reads only bottom-up
    }
    if (width <= 0 || height <= 0) {
        return "invalid size " + std::to_string(width) + "x" + std::to_string(height);
    }
    if (width > MAX_BITMAP_SIDE || height > MAX_BITMAP_SIDE || width * height > MAX_BITMAP_PIXELS) {
        return "image of " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels is too large";
    }
    switch (bitsPerPixel) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return "unsupported " + std::to_string(bitsPerPixel) + " bits per pixel";
    }
    const bool soundCompression = compression == BI_RGB ||
                                  (compression == BI_RLE8 && bitsPerPixel == 8) ||
                                  (compression == BI_RLE4 && bitsPerPixel == 4) ||
                                  (compression == BI_BITFIELDS && bitsPerPixel >= 16);
    if (!soundCompression) {
        return "unsupported BMP compression " + std::to_string(compression);
    }

    std::size_t headersEnd = FILE_HEADER_SIZE + infoSize;
    if (compression == BI_BITFIELDS) {
        headersEnd += BITFIELD_MASKS_SIZE;
    }
    if (bitsPerPixel <= 8) {
        const std::uint32_t fullPalette = 1u << bitsPerPixel;
        if (colours == 0 || colours > fullPalette) {
            colours = fullPalette;
        }
        headersEnd += colours * paletteEntrySize;
    }
    if (b.size() < headersEnd) {
        return "truncated header";
    }
    // Pixels start at the header's offset, and never inside the headers.
    const std::size_t pixelsStart = pixelOffset > headersEnd ? pixelOffset : headersEnd;
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        if (!rleStreamIsSound(b, pixelsStart, width, height, compression == BI_RLE4)) {
            return "truncated or broken pixel data";
        }
        return "";
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
    if (b.size() < pixelsStart + rowBytes * static_cast<std::size_t>(height)) {
        return "truncated pixel data";
    }
    return "";
}

std::string folderName() {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) ? folder : "the working directory";
}

// An empty string when Allegro can be given the file, else why not.
std::string checkBitmapFile(const char* fileName) {
    struct stat status;
    if (stat(fileName, &status) != 0) {
        return "no such file";
    }
    if (S_ISDIR(status.st_mode)) {
        return "it is a directory";
    }
    if (!S_ISREG(status.st_mode)) {
        return "not a regular file";
    }
    if (status.st_size > static_cast<off_t>(MAX_BITMAP_PIXELS) * 4 + HEADER_ALLOWANCE) {
        return "the file is too large";
    }
    std::vector<unsigned char> bytes;
    if (!readWholeFile(fileName, bytes)) {
        return "cannot read it";
    }
    return checkBytes(bytes);
}

}  // namespace

BITMAP* loadBitmapFile(const char* fileName, std::string& error) {
    std::string reason = checkBitmapFile(fileName);
    BITMAP* bitmap = nullptr;
    if (reason.empty()) {
        bitmap = load_bitmap(fileName, nullptr);
        if (bitmap == nullptr) {
            reason = "Allegro cannot read it";
        }
    }
    if (bitmap == nullptr) {
        error = std::string("cannot load ") + fileName + " from " + folderName() + ": " + reason;
    }
    return bitmap;
}
