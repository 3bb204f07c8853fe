#include "ui/bitmap_file.h"

#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

namespace {

// The BMP file as Allegro 4.4's reader takes it: a 14-byte file header, an info
// header of 40 bytes (Windows) or 12 bytes (OS/2), then bfOffBits - 54 bytes
// (OS/2: bfOffBits - 26) read as palette, none when that is negative. With bit
// fields it reads no palette but the three 32-bit masks. The pixels follow at
// once: the reader never seeks to bfOffBits.
constexpr std::size_t FILE_HEADER_SIZE = 14;
constexpr std::uint32_t WINDOWS_INFO_SIZE = 40;
constexpr std::uint32_t OS2_INFO_SIZE = 12;
constexpr std::size_t MASKS_SIZE = 12;
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
// Room in a file of the largest image for its headers and palette, in bytes.
constexpr off_t HEADER_ALLOWANCE = 1 << 16;
// Every image is converted to the screen's 32 bits per pixel.
constexpr std::size_t BYTES_PER_SCREEN_PIXEL = 4;

// What to do about kinds of BMP that other programs write and Allegro cannot read.
constexpr const char* SAVE_UNCOMPRESSED = "save it uncompressed";
constexpr const char* SAVE_WINDOWS_HEADER =
    "save it as a Windows BMP with the 40-byte header, without colour space information";
constexpr const char* SAVE_24_BITS = "save it with 24 bits per pixel";

const std::string TRUNCATED_PIXELS = "truncated pixel data";

// The bit fields Allegro knows, each for one pixel size; it tells them by the
// red and blue masks alone and ignores the pixel size the header gives.
struct BitFields {
    std::uint32_t red, green, blue;
    std::uint32_t bitsPerPixel;
};
constexpr BitFields KNOWN_BIT_FIELDS[] = {
    {0x7c00, 0x03e0, 0x001f, 16},
    {0xf800, 0x07e0, 0x001f, 16},
    {0xff0000, 0x00ff00, 0x0000ff, 32},
};

// The pixel sizes Allegro reads, in bits per pixel.
constexpr std::uint32_t READABLE_DEPTHS[] = {1, 4, 8, 16, 24, 32};

bool isReadableDepth(std::uint32_t bitsPerPixel) {
    for (std::uint32_t depth : READABLE_DEPTHS) {
        if (depth == bitsPerPixel) {
            return true;
        }
    }
    return false;
}

// "1, 4, 8, 16, 24 or 32"
std::string readableDepthList() {
    constexpr std::size_t count = std::size(READABLE_DEPTHS);
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            list += i + 1 == count ? " or " : ", ";
        }
        list += std::to_string(READABLE_DEPTHS[i]);
    }
    return list;
}

class FileBytes {
  public:
    FileBytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t size() const { return size_; }
    unsigned operator[](std::size_t at) const { return data_[at]; }
    std::uint32_t u16(std::size_t at) const { return data_[at] | data_[at + 1] << 8; }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
    std::int32_t s32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }

  private:
    const unsigned char* data_;
    std::size_t size_;
};

// Another image format under a BMP's name, by its first bytes.
const char* otherFormat(const FileBytes& b) {
    struct Signature {
        const char* bytes;
        std::size_t size;
        const char* name;
    };
    constexpr Signature SIGNATURES[] = {
        {"\x89PNG", 4, "PNG"}, {"\xff\xd8\xff", 3, "JPEG"}, {"GIF8", 4, "GIF"}};
    for (const Signature& s : SIGNATURES) {
        bool same = b.size() >= s.size;
        for (std::size_t i = 0; same && i < s.size; ++i) {
            same = b[i] == static_cast<unsigned char>(s.bytes[i]);
        }
        if (same) {
            return s.name;
        }
    }
    return nullptr;
}

std::string headerProblem(std::uint32_t infoSize) {
    const std::string what = "unsupported BMP header of " + std::to_string(infoSize) + " bytes";
    switch (infoSize) {
        case 52:   // Adobe's with bit masks
        case 56:   // Adobe's with an alpha mask
        case 64:   // OS/2 2.x
        case 108:  // Windows 95 (version 4)
        case 124:  // Windows 98 (version 5)
            return what + ": " + SAVE_WINDOWS_HEADER;
        default:
            return what;
    }
}

// Runs Allegro's run-length decoder (read_RLE8_compressed_image and
// read_RLE4_compressed_image) without writing: the same reads, the same ends of
// lines (including the one it makes by itself once a line runs two pixels past
// the width), and each write checked to lie inside the image, which the
// decoder does not check. Allegro reads -1 past the end of the file; here that
// refuses the file.
std::string runLengthProblem(const FileBytes& b, std::size_t at, long width, long height,
                             bool fourBit) {
    auto read = [&](unsigned& value) {
        if (at >= b.size()) {
            return false;
        }
        value = b[at++];
        return true;
    };
    long line = height - 1;  // Allegro's row: the stream starts at the bottom one
    bool endOfPicture = false;
    while (!endOfPicture) {
        long position = 0;
        bool endOfLine = false;
        while (!endOfLine && !endOfPicture) {
            unsigned count;
            unsigned code;
            if (!read(count) || !read(code)) {
                return TRUNCATED_PIXELS;
            }
            long pixels = 0;  // written from `position` on
            if (count > 0) {  // a run of `count` pixels
                pixels = count;
            } else if (code == 0) {
                endOfLine = true;
            } else if (code == 1) {
                endOfPicture = true;
            } else if (code == 2) {  // a move right and up
                unsigned right;
                unsigned up;
                if (!read(right) || !read(up)) {
                    return TRUNCATED_PIXELS;
                }
                position += right;
                line -= up;
            } else {  // `code` literal pixels, padded to 16 bits
                const std::size_t bytes = fourBit ? (code + 3) / 4 * 2 : code + code % 2;
                if (b.size() - at < bytes) {
                    return TRUNCATED_PIXELS;
                }
                at += bytes;
                pixels = code;
            }
            if (pixels > 0) {
                if (line < 0) {
                    return std::string("its run-length data draws above the top of the image: ") +
                           SAVE_UNCOMPRESSED;
                }
                if (position + pixels > width) {
                    return std::string("its run-length data runs past the end of a line: ") +
                           SAVE_UNCOMPRESSED;
                }
                position += pixels;
            }
            if (position - 1 > width) {
                endOfLine = true;
            }
        }
        if (--line < 0) {
            endOfPicture = true;
        }
    }
    return "";
}

}  // namespace

BitmapCheck checkBitmapBytes(const unsigned char* bytes, std::size_t size) {
    const FileBytes b(bytes, size);
    BitmapCheck check;
    auto refuse = [&](std::string problem) {
        check.problem = std::move(problem);
        return check;
    };
    if (b.size() == 0) {
        return refuse("the file is empty");
    }
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M') {
        if (const char* format = otherFormat(b)) {
            return refuse(std::string("not a BMP file but a ") + format + " image: save it as BMP");
        }
        return refuse("not a BMP file");
    }
    if (b.size() < FILE_HEADER_SIZE + 4) {
        return refuse("truncated header");
    }
    const std::uint32_t pixelOffset = b.u32(10);
    const std::uint32_t infoSize = b.u32(FILE_HEADER_SIZE);
    if (infoSize != WINDOWS_INFO_SIZE && infoSize != OS2_INFO_SIZE) {
        return refuse(headerProblem(infoSize));
    }
    const std::size_t headersEnd = FILE_HEADER_SIZE + infoSize;
    if (b.size() < headersEnd) {
        return refuse("truncated header");
    }
    const std::size_t info = FILE_HEADER_SIZE;
    long width;
    long height;
    std::uint32_t bitsPerPixel;
    std::uint32_t compression = BI_RGB;
    if (infoSize == OS2_INFO_SIZE) {
        width = b.u16(info + 4);
        height = b.u16(info + 6);
        bitsPerPixel = b.u16(info + 10);
    } else {
        width = b.s32(info + 4);
        height = b.s32(info + 8);
        bitsPerPixel = b.u16(info + 14);
        compression = b.u32(info + 16);
    }
    if (height < 0) {  // Allegro 4 reads only bottom-up rows
        return refuse(
            "unsupported top-down BMP (negative height): save it with its rows bottom-up");
    }
    if (width <= 0 || height <= 0) {
        return refuse("invalid size " + std::to_string(width) + "x" + std::to_string(height));
    }
    check.width = width;
    check.height = height;
    if (width * height > MAX_BITMAP_PIXELS) {
        return refuse("image of " + std::to_string(width) + "x" + std::to_string(height) +
                      " pixels is too large (at most " + std::to_string(MAX_BITMAP_PIXELS) +
                      " pixels)");
    }
    if (!isReadableDepth(bitsPerPixel)) {
        return refuse("unsupported " + std::to_string(bitsPerPixel) +
                      " bits per pixel: save it with " + readableDepthList());
    }

    std::size_t pixelsStart;
    if (compression == BI_BITFIELDS) {
        if (b.size() < headersEnd + MASKS_SIZE) {
            return refuse("truncated header");
        }
        if (pixelOffset < headersEnd + MASKS_SIZE) {
            return refuse(std::string("bit fields without their masks: ") + SAVE_24_BITS);
        }
        if (pixelOffset != headersEnd + MASKS_SIZE) {  // Allegro reads them there all the same
            return refuse(std::string("pixel data that does not follow the bit fields: ") +
                          SAVE_24_BITS);
        }
        const BitFields masks{b.u32(headersEnd), b.u32(headersEnd + 4), b.u32(headersEnd + 8),
                              bitsPerPixel};
        bool known = false;
        for (const BitFields& k : KNOWN_BIT_FIELDS) {
            known = known || (k.red == masks.red && k.green == masks.green &&
                              k.blue == masks.blue && k.bitsPerPixel == masks.bitsPerPixel);
        }
        if (!known) {
            return refuse(std::string("unsupported bit fields: ") + SAVE_24_BITS);
        }
        pixelsStart = headersEnd + MASKS_SIZE;
    } else {
        // The palette's size in an int, as Allegro computes it.
        const auto paletteBytes = static_cast<std::int32_t>(pixelOffset - headersEnd);
        pixelsStart = headersEnd + (paletteBytes > 0 ? static_cast<std::size_t>(paletteBytes) : 0);
    }

    switch (compression) {
        case BI_RGB:
        case BI_BITFIELDS: {
            const std::uint64_t rowBytes =
                (static_cast<std::uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
            const std::uint64_t end = pixelsStart + rowBytes * static_cast<std::uint64_t>(height);
            return end > b.size() ? refuse(TRUNCATED_PIXELS) : check;
        }
        case BI_RLE8:
        case BI_RLE4: {
            const bool fourBit = compression == BI_RLE4;
            if (bitsPerPixel != (fourBit ? 4u : 8u)) {
                return refuse(std::string("unsupported run-length compression of ") +
                              std::to_string(bitsPerPixel) +
                              " bits per pixel: " + SAVE_UNCOMPRESSED);
            }
            check.problem = runLengthProblem(b, pixelsStart, width, height, fourBit);
            return check;
        }
        default:
            return refuse("unsupported BMP compression " + std::to_string(compression) + ": " +
                          SAVE_UNCOMPRESSED);
    }
}

namespace {

// The file's bytes, in the C library's memory: a file larger than the memory
// available is a refusal, not an exception.
struct FreeBytes {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using FileBytesBuffer = std::unique_ptr<unsigned char, FreeBytes>;

// Reads at most `capacity` bytes of `fileName` into `bytes`; `size` is how many.
bool readWholeFile(const char* fileName, unsigned char* bytes, std::size_t capacity,
                   std::size_t& size) {
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        return false;
    }
    size = 0;
    std::size_t got;
    while (size < capacity && (got = std::fread(bytes + size, 1, capacity - size, file)) > 0) {
        size += got;
    }
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// Whether an image of `width` x `height` pixels can be had twice over at 4
// bytes a pixel: Allegro reads it at the file's depth, then converts it to the
// screen's.
bool memoryForImage(long width, long height) {
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * BYTES_PER_SCREEN_PIXEL;
    void* read = std::malloc(bytes);
    void* converted = std::malloc(bytes);
    const bool enough = read != nullptr && converted != nullptr;
    std::free(read);
    std::free(converted);
    return enough;
}

std::string tooLargeForMemory(const std::string& what) {
    return what + " is too large for the memory available";
}

std::string folderName() {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) ? folder : "the working directory";
}

// The check of the file; its problem is empty when Allegro can be given the
// file, else why not.
BitmapCheck checkBitmapFile(const char* fileName) {
    BitmapCheck refused;
    struct stat status;
    if (stat(fileName, &status) != 0) {
        refused.problem = "no such file";
    } else if (S_ISDIR(status.st_mode)) {
        refused.problem = "it is a directory";
    } else if (!S_ISREG(status.st_mode)) {
        refused.problem = "not a regular file";
    } else if (status.st_size >
               static_cast<off_t>(MAX_BITMAP_PIXELS) * static_cast<off_t>(BYTES_PER_SCREEN_PIXEL) +
                   HEADER_ALLOWANCE) {
        refused.problem = "the file is too large";
    }
    if (!refused.problem.empty()) {
        return refused;
    }
    const std::size_t capacity = static_cast<std::size_t>(status.st_size);
    FileBytesBuffer bytes(static_cast<unsigned char*>(std::malloc(capacity > 0 ? capacity : 1)));
    std::size_t size = 0;
    if (bytes == nullptr) {
        refused.problem = tooLargeForMemory("the file, of " + std::to_string(capacity) + " bytes,");
    } else if (!readWholeFile(fileName, bytes.get(), capacity, size)) {
        refused.problem = "cannot read it";
    } else {
        return checkBitmapBytes(bytes.get(), size);
    }
    return refused;
}

}  // namespace

BITMAP* loadBitmapFile(const char* fileName, std::string& error) {
    const BitmapCheck check = checkBitmapFile(fileName);
    std::string reason = check.problem;
    BITMAP* bitmap = nullptr;
    if (reason.empty()) {
        // Allegro fills the palette only as far as the file's goes and converts
        // the pixels through all of it: the rest must be set, and black is what
        // other readers show for an index past a short palette.
        PALETTE palette = {};
        bitmap = load_bitmap(fileName, palette);
        // The check followed Allegro's reader through the whole file: what is
        // left to fail is memory for the image.
        if (bitmap == nullptr && !memoryForImage(check.width, check.height)) {
            reason = tooLargeForMemory("the image, of " + std::to_string(check.width) + "x" +
                                       std::to_string(check.height) + " pixels,");
        } else if (bitmap == nullptr) {
            reason = "Allegro cannot read it";
        }
    }
    if (bitmap == nullptr) {
        error = std::string("cannot load ") + fileName + " from " + folderName() + ": " + reason;
    }
    return bitmap;
}
