#ifndef MARSBASE_UI_COLOURS_H
#define MARSBASE_UI_COLOURS_H

#include <allegro.h>

// The interface's colours, red/green/blue 0..255. Each is made with makecol at
// the moment of drawing, since it depends on the screen's colour depth.
namespace colours {

struct Rgb {
    int red;
    int green;
    int blue;
};

constexpr Rgb WHITE{255, 255, 255};  // every text; the dialogs' foreground
constexpr Rgb GREY{128, 128, 128};   // the lines under the resource table's rows
constexpr Rgb DARK_BLUE{0, 0, 128};  // the panel's selected row
constexpr Rgb GREEN{0, 128, 0};      // the farm's growth bar

constexpr int BLACK = 0;         // backgrounds, in every colour depth
constexpr int TRANSPARENT = -1;  // text drawn without a background

inline int make(Rgb colour) { return makecol(colour.red, colour.green, colour.blue); }

}  // namespace colours

#endif
