#ifndef MARSBASE_UI_BITMAP_FILE_H
#define MARSBASE_UI_BITMAP_FILE_H

#include <climits>
#include <cstddef>
#include <string>

struct BITMAP;

// Loads the BMP image `fileName` from the working directory with Allegro's
// load_bitmap. Allegro's BMP reader trusts the file, so the file is first read
// the way that reader reads it (checkBitmapBytes) and given to Allegro only when
// every pixel Allegro writes lies inside the image. On failure returns null and
// sets `error` to one line that names the file, the folder it was looked for in
// and why.
BITMAP* loadBitmapFile(const char* fileName, std::string& error);

// What the check found in the bytes of a BMP file.
struct BitmapCheck {
    std::string problem;  // empty: Allegro reads it safely; else why not (and what to do)
    long width = 0;       // the image's size as the header gives it, once it was read
    long height = 0;
};

// Follows Allegro 4.4's BMP reader over `bytes` without writing anything.
BitmapCheck checkBitmapBytes(const unsigned char* bytes, std::size_t size);

// The largest image accepted, in pixels: Allegro sizes a bitmap's memory as
// width * height * bytes per pixel in an int, and the game converts every image
// to 4 bytes per pixel.
constexpr long MAX_BITMAP_PIXELS = INT_MAX / 4;

#endif
