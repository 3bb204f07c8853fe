#ifndef MARSBASE_TESTS_SUPPORT_HEADLESS_ALLEGRO_H
#define MARSBASE_TESTS_SUPPORT_HEADLESS_ALLEGRO_H

// Allegro without a display, for the tests that draw on memory bitmaps.

namespace test_support {

// Starts Allegro with no drivers and shut down at exit; bitmaps are then made
// and loaded in the game's colour depth, images converted to it as start-up
// has them. Returns false when Allegro cannot start (allegro_error may say
// why). Calling it again does no harm.
bool startHeadlessAllegro();

}  // namespace test_support

#endif
