#include "ui/bitmap_file.h"

#include <allegro.h>
#include <unistd.h>

#include <climits>

BITMAP* loadBitmapFile(const char* fileName, std::string& error) {
    BITMAP* bitmap = load_bitmap(fileName, nullptr);
    if (bitmap == nullptr) {
        char folder[PATH_MAX];
        error = std::string("cannot load ") + fileName + " from " +
                (getcwd(folder, sizeof folder) ? folder : "the working directory");
    }
    return bitmap;
}
