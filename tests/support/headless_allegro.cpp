#include "tests/support/headless_allegro.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

namespace test_support {

bool startHeadlessAllegro() {
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) {
        return false;
    }
    set_color_depth(GAME_COLOUR_DEPTH);
    set_color_conversion(COLORCONV_TOTAL);
    return true;
}

}  // namespace test_support
