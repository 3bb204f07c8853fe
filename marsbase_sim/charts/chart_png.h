#ifndef MARSBASE_MARSBASE_SIM_CHARTS_CHART_PNG_H
#define MARSBASE_MARSBASE_SIM_CHARTS_CHART_PNG_H

#include <plplot.h>

#include <cstdio>
#include <string>

// What the simulator's two charts share: PLplot's PNG device, the start of a
// page, and the image kept in memory until it goes to its file, where the
// errors of writing it can be seen.
namespace chart_png {

constexpr int BACKGROUND = 0;  // colour map 0 entries; a chart's own colours follow
constexpr int AXES = 1;
constexpr PLFLT TEXT_SCALE = 0.65;  // of PLplot's default character height
constexpr PLFLT LEGEND_TEXT_SCALE = 0.6;

void setColour(int index, const unsigned char (&rgb)[3]);

// One chart's PNG, drawn by PLplot into memory.
class Png {
  public:
    Png() = default;
    ~Png();
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;

    // Checks that PLplot has its PNG device and opens the memory stream; on
    // failure returns false with a reason.
    bool open(std::string& error);

    // Starts PLplot's page of `width` x `height` pixels into the memory, white
    // with black axes and room for `colours` entries of colour map 0. PLplot
    // calls `onError` before it ends the process on a fatal error.
    void beginPage(int width, int height, int colours, int (*onError)(PLCHAR_VECTOR));

    // The text size and whole numbers on both axes, no "x10^4"; after the
    // chart's colours.
    static void setTextAndAxes();

    // After plend, which closes the memory stream: writes the image to `file`
    // (not owned) and flushes it. On failure returns false with a reason.
    bool writeTo(std::FILE* file, std::string& error);

  private:
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* memory = nullptr;  // PLplot's, once the page has begun
    bool pageBegun = false;
};

}  // namespace chart_png

#endif
