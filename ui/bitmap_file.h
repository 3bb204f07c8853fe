#ifndef MARSBASE_UI_BITMAP_FILE_H
#define MARSBASE_UI_BITMAP_FILE_H

#include <string>

struct BITMAP;

// Loads the BMP image `fileName` from the working directory. The file is checked
// before Allegro reads it (header, a sane size, enough pixel data), since its
// loader trusts what the header says. On failure returns null and sets `error`
// to one line that names the file, the folder it was looked for in and why.
BITMAP* loadBitmapFile(const char* fileName, std::string& error);

// The largest image accepted, in pixels per side and in all.
constexpr int MAX_BITMAP_SIDE = 8192;
constexpr long MAX_BITMAP_PIXELS = 4096L * 4096L;

#endif
