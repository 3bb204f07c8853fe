/*
 * Installs Allegro, then sets the colour state that later bitmap calls read.
 */
#include "tests/support/headless_allegro.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

#include "ui/main_screen.h"

namespace test_support {

bool startHeadlessAllegro() {
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) {
        return false;
    }
    set_color_depth(screen_layout::COLOUR_DEPTH);
    // With less than total conversion, some images could keep their file's depth.
    set_color_conversion(COLORCONV_TOTAL);
    return true;
}

}  // namespace test_support
