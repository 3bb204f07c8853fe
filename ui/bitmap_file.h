#ifndef MARSBASE_UI_BITMAP_FILE_H
#define MARSBASE_UI_BITMAP_FILE_H

#include <string>

struct BITMAP;

// Loads the BMP image `fileName` from the working directory. On failure returns
// null and sets `error` to one line that names the file and the folder it was
// looked for in.
BITMAP* loadBitmapFile(const char* fileName, std::string& error);

#endif
