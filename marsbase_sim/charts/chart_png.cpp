#include "marsbase_sim/charts/chart_png.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace chart_png {

namespace {

constexpr const char* DEVICE = "pngcairo";
constexpr PLINT AXIS_DIGITS = 8;  // labels this long before PLplot turns to exponents
constexpr int MAX_DEVICES = 128;

bool deviceAvailable() {
    const char* menus[MAX_DEVICES];
    const char* names[MAX_DEVICES];
    const char** menuList = menus;
    const char** nameList = names;
    PLINT count = MAX_DEVICES;
    plgDevs(&menuList, &nameList, &count);
    for (PLINT i = 0; i < count; ++i) {
        if (std::strcmp(names[i], DEVICE) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void setColour(int index, const unsigned char (&rgb)[3]) { plscol0(index, rgb[0], rgb[1], rgb[2]); }

Png::~Png() {
    if (memory != nullptr && !pageBegun) {
        std::fclose(memory);  // PLplot, which closes it, never had it
    }
    std::free(bytes);
}

bool Png::open(std::string& error) {
    if (!deviceAvailable()) {
        error =
            std::string("PLplot has no ") + DEVICE + " device (Debian package plplot-driver-cairo)";
        return false;
    }
    memory = open_memstream(&bytes, &size);
    if (memory == nullptr) {
        error = std::string("cannot open a memory stream: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void Png::beginPage(int width, int height, int colours, int (*onError)(PLCHAR_VECTOR)) {
    pageBegun = true;
    plsexit(onError);
    plsdev(DEVICE);
    plsfile(memory);  // PLplot closes it in plend
    plspage(0, 0, width, height, 0, 0);
    plscolbg(255, 255, 255);
    plinit();
    plscmap0n(colours);
    plscol0(BACKGROUND, 255, 255, 255);
    plscol0(AXES, 0, 0, 0);
}

void Png::setTextAndAxes() {
    plschr(0, TEXT_SCALE);
    plsyax(AXIS_DIGITS, 0);
    plsxax(AXIS_DIGITS, 0);
}

bool Png::writeTo(std::FILE* file, std::string& error) {
    if (bytes == nullptr || size == 0) {
        error = "PLplot wrote no image";
        return false;
    }
    errno = 0;
    if (std::fwrite(bytes, 1, size, file) != size || std::fflush(file) != 0) {
        error = std::string("cannot write: ") + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

}  // namespace chart_png
