#ifndef MARSBASE_MARSBASE_SIM_CHARTS_CHART_PNG_H
#define MARSBASE_MARSBASE_SIM_CHARTS_CHART_PNG_H

#include <plplot.h>

#include <cstdio>
#include <functional>
#include <string>

// What the simulator's two charts share: PLplot's PNG device, the start of a
// page, and a drawing that cannot end the run. PLplot draws in a process of
// its own, which hands the image back, so that a fatal error of PLplot's,
// which ends its process, ends only that one, and the run reports it as it
// does any other output's error.
namespace chart_png {

constexpr int BACKGROUND = 0;  // colour map 0 entries; a chart's own colours follow
constexpr int AXES = 1;
constexpr PLFLT TEXT_SCALE = 0.65;  // of PLplot's default character height
constexpr PLFLT LEGEND_TEXT_SCALE = 0.6;

void setColour(int index, const unsigned char (&rgb)[3]);

// The text size and whole numbers on both axes, no "x10^4"; after the
// chart's colours.
void setTextAndAxes();

// A page of `width` x `height` pixels, white with black axes, with room for
// `colours` entries of colour map 0.
struct Page {
    int width;
    int height;
    int colours;
};

// Draws `page` with PLplot, `paint` drawing everything on it once it has
// begun, and writes the PNG to `file` (not owned), flushed. On failure
// returns false with a reason in one line, "PLplot failed: why" for an
// error of PLplot's.
bool draw(const Page& page, const std::function<void()>& paint, std::FILE* file,
          std::string& error);

}  // namespace chart_png

#endif
