// libFuzzer target: the game's image loader on any bytes. Whatever the check
// accepts, Allegro (built with AddressSanitizer, see build-allegro.sh) must
// read safely and at the size the header gives; whatever it refuses Allegro
// never sees.
#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/bitmap_file.h"

namespace {

// Larger images are only checked: Allegro takes long to clear and convert them,
// and nothing in its reading depends on the size but the int arithmetic that
// MAX_BITMAP_PIXELS bounds.
constexpr long MAX_DECODED_PIXELS = 1L << 22;

std::string folder;
std::string imagePath;  // the loader picks Allegro's reader by the extension

void removeImage() {
    unlink(imagePath.c_str());
    rmdir(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) {
        std::fprintf(stderr, "cannot start Allegro\n");
        std::abort();
    }
    set_color_depth(32);  // as the game converts its images
    set_color_conversion(COLORCONV_TOTAL);
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    pattern += "/marsbase-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    folder = pattern;
    imagePath = folder + "/image.bmp";
    std::atexit(removeImage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const BitmapCheck check = checkBitmapBytes(data, size);
    if (check.problem.empty() && check.width * check.height > MAX_DECODED_PIXELS) {
        return 0;
    }
    std::FILE* file = std::fopen(imagePath.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(imagePath.c_str());
        std::abort();
    }
    std::string error;
    BITMAP* bitmap = loadBitmapFile(imagePath.c_str(), error);
    if (check.problem.empty() != (bitmap != nullptr)) {
        std::fprintf(stderr, "the check (\"%s\") and the loader (\"%s\") disagree\n",
                     check.problem.c_str(), error.c_str());
        std::abort();
    }
    if (bitmap != nullptr) {
        if (bitmap->w != check.width || bitmap->h != check.height) {
            std::fprintf(stderr, "loaded %dx%d, the header says %ldx%ld\n", bitmap->w, bitmap->h,
                         check.width, check.height);
            std::abort();
        }
        destroy_bitmap(bitmap);
    }
    return 0;
}
