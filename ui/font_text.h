#ifndef MARSBASE_UI_FONT_TEXT_H
#define MARSBASE_UI_FONT_TEXT_H

struct BITMAP;

// Draws `text` in Allegro's default font with its top-left corner at (x, y),
// in `colour`, on a transparent background: the pixels that
// textout_ex(bitmap, font, text, x, y, colour, -1) draws, clipped alike.
//
// Allegro draws a glyph pixel by pixel through the bitmap's function table,
// which made the main screen's 600-odd glyphs cost more than all its copies.
// Into a 32-bit memory bitmap, each glyph goes here as a mask of eight rows
// written straight into the bitmap's lines. The masks are read back from
// Allegro's own drawing of each character, so every pixel stays Allegro's.
// Another bitmap, a font other than 8 x 8 or a character outside printable
// ASCII goes through textout_ex.
void drawFontText(BITMAP* bitmap, int x, int y, int colour, const char* text);

#endif
