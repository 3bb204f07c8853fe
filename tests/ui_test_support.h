#ifndef MARSBASE_TESTS_UI_TEST_SUPPORT_H
#define MARSBASE_TESTS_UI_TEST_SUPPORT_H

// Helpers shared by the tests that draw with Allegro on memory bitmaps.

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ui_test {

// Writes a w x h BMP of one colour, such as the panel's corner images.
inline void writeBmp(const char* name, int w, int h, int colour) {
    BITMAP* image = create_bitmap(w, h);
    ASSERT_NE(image, nullptr) << name;
    clear_to_color(image, colour);
    const int saved = save_bitmap(name, image, nullptr);
    destroy_bitmap(image);
    ASSERT_EQ(saved, 0) << name;
}

// A new empty folder under /tmp named after `prefix`; "" when none could be made.
inline std::string makeTempFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + ".XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? made : "";
}

}  // namespace ui_test

#endif
