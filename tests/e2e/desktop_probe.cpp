// Looks at the desktop as its other clients see it: the window manager, the
// windows it manages, their icons; asks it to close a window; grabs the input.
// The display is taken from DISPLAY.
// Usage:
//   desktop_probe wm          the window manager's name, once it answers a request
//                             (_NET_REQUEST_FRAME_EXTENTS for a window of the probe's):
//                             waits for one that names itself to finish its start-up
//   desktop_probe clients     one line a managed window, fields parted by tabs:
//                             id, x and y of the client area on the screen, width,
//                             height, frame extents left right top bottom,
//                             WM_CLASS instance, class, WM_NAME
//   desktop_probe icon ID     the window's icon (WM_HINTS): "WIDTH HEIGHT", then
//                             "R G B A" a pixel, row by row (A 0 or 255, from the mask)
//   desktop_probe close ID    asks the window manager to close the window
//                             (_NET_CLOSE_WINDOW, as a dock or a pager does)
//   desktop_probe grab        grabs keyboard and pointer, as a full-screen program
//                             or a screen locker would: prints both grabs' results
//                             (0 success, 1 already grabbed ...); exit 1 if one failed
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Openbox names itself (_NET_SUPPORTING_WM_CHECK) early in its start-up, and a
// request that comes before its main loop runs can lie unread until another
// comes: the request for the frame extents is sent again at this pace.
constexpr long RESEND_MICROSECONDS = 100'000;

// A window property of 32-bit items (X hands them over as longs).
std::vector<unsigned long> cardinals(Display* display, Window window, const char* name, Atom type) {
    Atom actualType;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                           &actualType, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const auto* values = reinterpret_cast<unsigned long*>(data);
            items.assign(values, values + count);
        }
        XFree(data);
    }
    return items;
}

std::string utf8Property(Display* display, Window window, const char* name) {
    Atom actualType;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &actualType, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

int windowManager(Display* display) {
    const auto check =
        cardinals(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty()) {
        return 1;
    }
    std::printf("%s\n", utf8Property(display, check[0], "_NET_WM_NAME").c_str());
    return 0;
}

// Waits until a window manager sets the frame extents of a window of the
// probe's that it was asked for: it handles requests, so a window mapped from
// now on is managed. Then prints its name as windowManager does.
int answeringWindowManager(Display* display) {
    const Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow(display, root, 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                        CopyFromParent, CWEventMask, &attributes);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    bool answered = false;
    while (!answered) {
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &request);
        XFlush(display);
        timeval resend{0, RESEND_MICROSECONDS};
        const int connection = ConnectionNumber(display);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(connection, &readable);
        if (XPending(display) == 0 &&
            select(connection + 1, &readable, nullptr, nullptr, &resend) <= 0) {
            continue;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            answered =
                answered || (event.type == PropertyNotify && event.xproperty.window == window &&
                             event.xproperty.atom == extents);
        }
    }
    XDestroyWindow(display, window);
    return windowManager(display);
}

int clients(Display* display) {
    const Window root = DefaultRootWindow(display);
    for (const unsigned long id : cardinals(display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        const Window window = id;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) == 0) {
            continue;
        }
        int x = 0;
        int y = 0;
        Window child;
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        auto frame = cardinals(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        frame.resize(4, 0);
        XClassHint hint{};
        const bool classed = XGetClassHint(display, window, &hint) != 0;
        char* name = nullptr;
        XFetchName(display, window, &name);
        std::printf("0x%lx\t%d\t%d\t%d\t%d\t%lu\t%lu\t%lu\t%lu\t%s\t%s\t%s\n", id, x, y,
                    attributes.width, attributes.height, frame[0], frame[1], frame[2], frame[3],
                    classed ? hint.res_name : "", classed ? hint.res_class : "",
                    name != nullptr ? name : "");
        if (classed) {
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        if (name != nullptr) {
            XFree(name);
        }
    }
    return 0;
}

XImage* pixmapImage(Display* display, Pixmap pixmap, unsigned& width, unsigned& height) {
    Window root;
    int x = 0;
    int y = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (XGetGeometry(display, pixmap, &root, &x, &y, &width, &height, &border, &depth) == 0) {
        return nullptr;
    }
    return XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
}

// The bits of one colour channel of a pixel, as 0..255.
unsigned channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    unsigned shift = 0;
    while ((mask >> shift & 1) == 0) {
        ++shift;
    }
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long maximum = mask >> shift;
    return static_cast<unsigned>(value * 255 / maximum);
}

int icon(Display* display, Window window) {
    XWMHints* hints = XGetWMHints(display, window);
    if (hints == nullptr || (hints->flags & IconPixmapHint) == 0) {
        std::fprintf(stderr, "desktop_probe: the window has no icon\n");
        return 1;
    }
    unsigned width = 0;
    unsigned height = 0;
    XImage* colours = pixmapImage(display, hints->icon_pixmap, width, height);
    XImage* mask = nullptr;
    if ((hints->flags & IconMaskHint) != 0) {
        unsigned maskWidth = 0;
        unsigned maskHeight = 0;
        mask = pixmapImage(display, hints->icon_mask, maskWidth, maskHeight);
    }
    XFree(hints);
    if (colours == nullptr) {
        std::fprintf(stderr, "desktop_probe: cannot read the icon\n");
        return 1;
    }
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    std::printf("%u %u\n", width, height);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const int ix = static_cast<int>(x);
            const int iy = static_cast<int>(y);
            const unsigned long pixel = XGetPixel(colours, ix, iy);
            const bool opaque = mask == nullptr || XGetPixel(mask, ix, iy) != 0;
            std::printf("%u %u %u %u\n", channel(pixel, visual->red_mask),
                        channel(pixel, visual->green_mask), channel(pixel, visual->blue_mask),
                        opaque ? 255U : 0U);
        }
    }
    XDestroyImage(colours);
    if (mask != nullptr) {
        XDestroyImage(mask);
    }
    return 0;
}

int closeWindow(Display* display, Window window) {
    constexpr long FROM_A_PAGER = 2;  // the request's source: a pager or a dock
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = FROM_A_PAGER;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    return 0;
}

int grabInput(Display* display) {
    const Window root = DefaultRootWindow(display);
    const int keyboard =
        XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    const int pointer = XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, None, None, CurrentTime);
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    std::printf("keyboard %d pointer %d\n", keyboard, pointer);
    return keyboard == GrabSuccess && pointer == GrabSuccess ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const bool takesWindow = command == "icon" || command == "close";
    if (argc != (takesWindow ? 3 : 2)) {
        std::fprintf(stderr, "usage: desktop_probe wm|clients|grab|icon ID|close ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "desktop_probe: cannot open the display\n");
        return 1;
    }
    const Window window = takesWindow ? std::strtoul(argv[2], nullptr, 0) : None;
    int result = 2;
    if (command == "wm") {
        result = answeringWindowManager(display);
    } else if (command == "clients") {
        result = clients(display);
    } else if (command == "icon") {
        result = icon(display, window);
    } else if (command == "close") {
        result = closeWindow(display, window);
    } else if (command == "grab") {
        result = grabInput(display);
    } else {
        std::fprintf(stderr, "desktop_probe: unknown command '%s'\n", command.c_str());
    }
    XCloseDisplay(display);
    return result;
}
