#ifndef MARSBASE_TESTS_SUPPORT_UI_TEST_SUPPORT_H
#define MARSBASE_TESTS_SUPPORT_UI_TEST_SUPPORT_H

// Helpers shared by the tests that draw with Allegro on memory bitmaps: each
// one sets something up for as long as it lives and puts it back when it goes,
// also when a test fails half-way.

#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace test_support {

// A bitmap the test owns: destroyed when it goes, also when an ASSERT ends the
// test early. Empty (nullptr) when the bitmap could not be made or loaded.
struct DestroyBitmap {
    void operator()(BITMAP* bitmap) const { destroy_bitmap(bitmap); }
};
using Bitmap = std::unique_ptr<BITMAP, DestroyBitmap>;

inline Bitmap makeBitmap(int w, int h) { return Bitmap(create_bitmap(w, h)); }

// Writes a w x h BMP of one colour, such as the panel's corner images.
inline void writeBmp(const std::string& path, int w, int h, int colour) {
    const Bitmap image = makeBitmap(w, h);
    ASSERT_NE(image, nullptr) << path;
    clear_to_color(image.get(), colour);
    ASSERT_EQ(save_bitmap(path.c_str(), image.get(), nullptr), 0) << path;
}

// The global `screen` is a w x h memory bitmap filled with `fill`; the screen
// before it comes back when it goes.
class MemoryScreen {
  public:
    MemoryScreen(int w, int h, int fill) : bitmap_(create_bitmap(w, h)), saved_(screen) {
        EXPECT_NE(bitmap_, nullptr) << "no memory for a " << w << "x" << h << " screen";
        if (bitmap_ != nullptr) {
            clear_to_color(bitmap_, fill);
            screen = bitmap_;
        }
    }
    ~MemoryScreen() {
        screen = saved_;
        if (bitmap_ != nullptr) {
            destroy_bitmap(bitmap_);
        }
    }
    MemoryScreen(const MemoryScreen&) = delete;
    MemoryScreen& operator=(const MemoryScreen&) = delete;

    BITMAP* bitmap() const { return bitmap_; }

  private:
    BITMAP* bitmap_;
    BITMAP* saved_;
};

// A new empty folder under /tmp named after `prefix`, removed with all it
// holds when it goes. path() is "" when none could be made (a failure).
class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + ".XXXXXX";
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr) << "cannot make a folder like " << pattern;
        if (made != nullptr) {
            path_ = made;
        }
    }
    ~TempFolder() {
        if (!path_.empty()) {
            std::error_code ignored;  // a folder left behind in /tmp fails no test
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The working folder is `folder` (where the game reads its images); the one
// before it comes back when it goes.
class WorkingFolder {
  public:
    explicit WorkingFolder(const std::string& folder) {
        char current[PATH_MAX];
        EXPECT_NE(getcwd(current, sizeof current), nullptr);
        saved_ = current;
        EXPECT_EQ(chdir(folder.c_str()), 0) << "cannot work in " << folder;
    }
    ~WorkingFolder() { EXPECT_EQ(chdir(saved_.c_str()), 0) << "cannot go back to " << saved_; }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    std::string saved_;
};

}  // namespace test_support

#endif
