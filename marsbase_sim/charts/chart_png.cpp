#include "marsbase_sim/charts/chart_png.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "standard_streams/standard_streams.h"

namespace chart_png {

namespace {

constexpr const char* DEVICE = "pngcairo";
constexpr PLINT AXIS_DIGITS = 8;  // labels this long before PLplot turns to exponents
constexpr int MAX_DEVICES = 128;
constexpr std::size_t PLPLOT_MESSAGE_BYTES = 1 << 12;  // room for one of its messages, unbounded
// The drawing process's exit codes: with DRAWN its result holds the PNG, with
// FAILED the reason it gave up.
constexpr int DRAWN = 0;
constexpr int FAILED = 1;

int resultFd = -1;  // in the drawing process: where the PNG or the reason goes

bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Ends the drawing process with `why` as its result.
[[noreturn]] void giveUp(const std::string& why) {
    writeAll(resultFd, why.data(), why.size());
    _exit(FAILED);
}

// PLplot calls this before it ends the process on a fatal error: the drawing
// process ends here, with the reason, before PLplot says more.
int onFatalError(PLCHAR_VECTOR message) { giveUp(std::string("PLplot failed: ") + message); }

// Whether PLplot has the device. PLplot's first call lists its drivers in a
// temporary file, for which it asks getcwd the working folder's path, as one
// of the places to make it, into 1,024 bytes: a fatal error in a deeper
// folder, although TMPDIR or /tmp serves first. So the list is made from the
// root folder, and the working folder taken back after (PLplot may look for
// its fonts there).
bool deviceAvailable() {
    const int working = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool moved = working >= 0 && chdir("/") == 0;
    const char* menus[MAX_DEVICES];
    const char* names[MAX_DEVICES];
    const char** menuList = menus;
    const char** nameList = names;
    PLINT count = MAX_DEVICES;
    plgDevs(&menuList, &nameList, &count);
    if (moved && fchdir(working) != 0) {
        giveUp(std::string("cannot go back to the working folder: ") + std::strerror(errno));
    }
    if (working >= 0) close(working);
    for (PLINT i = 0; i < count; ++i) {
        if (std::strcmp(names[i], DEVICE) == 0) {
            return true;
        }
    }
    return false;
}

// An error PLplot goes on after is kept here instead of printed: it fails the chart.
char aborted[PLPLOT_MESSAGE_BYTES];
PLINT abortedCode = 0;

void giveUpIfAborted() {
    if (abortedCode == 0) return;
    const std::string why = aborted;  // "WHY, aborting operation\n"
    const std::size_t to = why.find_last_not_of('\n');
    giveUp("PLplot failed: " + why.substr(0, to == std::string::npos ? 0 : to + 1));
}

// The drawing process: the whole of PLplot's session, its PNG to `resultFd`.
[[noreturn]] void drawHere(const Page& page, const std::function<void()>& paint) {
    plsexit(onFatalError);
    plsError(&abortedCode, aborted);
    const bool available = deviceAvailable();
    giveUpIfAborted();
    if (!available) {
        giveUp(std::string("PLplot has no ") + DEVICE +
               " device (Debian package plplot-driver-cairo)");
    }
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&bytes, &size);
    if (memory == nullptr) {
        giveUp(std::string("cannot open a memory stream: ") + std::strerror(errno));
    }
    plsdev(DEVICE);
    plsfile(memory);  // PLplot closes it in plend
    plspage(0, 0, page.width, page.height, 0, 0);
    plscolbg(255, 255, 255);
    plinit();
    plscmap0n(page.colours);
    plscol0(BACKGROUND, 255, 255, 255);
    plscol0(AXES, 0, 0, 0);
    paint();
    plend();
    giveUpIfAborted();
    if (bytes == nullptr || size == 0) {
        giveUp("PLplot wrote no image");
    }
    if (!writeAll(resultFd, bytes, size)) {
        giveUp(std::string("cannot hand the image over: ") + std::strerror(errno));
    }
    std::fflush(stdout);  // anything PLplot printed there
    _exit(DRAWN);
}

// All that `fd` holds, from its start.
bool readAll(int fd, std::vector<char>& bytes) {
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t got = pread(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += static_cast<std::size_t>(got);
    }
    return true;
}

// The drawing process's end, as its exit status tells it.
std::string howItEnded(int status) {
    if (WIFSIGNALED(status)) {
        return "PLplot failed: ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    return "PLplot failed: ended with exit code " + std::to_string(WEXITSTATUS(status));
}

void closeFd(int fd) {
    if (fd >= 0) close(fd);
}

}  // namespace

void setColour(int index, const unsigned char (&rgb)[3]) { plscol0(index, rgb[0], rgb[1], rgb[2]); }

void setTextAndAxes() {
    plschr(0, TEXT_SCALE);
    plsyax(AXIS_DIGITS, 0);
    plsxax(AXIS_DIGITS, 0);
}

bool draw(const Page& page, const std::function<void()>& paint, std::FILE* file,
          std::string& error) {
    // The image and the reason come back in a file without a name; what PLplot
    // prints meanwhile in another, told only when the chart is drawn.
    const int result = memfd_create("marsbase-sim-chart", MFD_CLOEXEC);
    const int said = result < 0 ? -1 : memfd_create("marsbase-sim-chart-stderr", MFD_CLOEXEC);
    if (said < 0) {
        error = std::string("cannot draw: ") + std::strerror(errno);
        closeFd(result);
        return false;
    }
    // Nothing the run has buffered may be written again by the drawing process.
    std::fflush(stdout);
    std::fflush(stderr);
    // Its end must be seen even by a run whose parent ignores SIGCHLD.
    struct sigaction seen = {};
    struct sigaction before = {};
    seen.sa_handler = SIG_DFL;
    sigemptyset(&seen.sa_mask);
    const bool restore = sigaction(SIGCHLD, &seen, &before) == 0;
    const pid_t pid = fork();
    if (pid == 0) {
        resultFd = result;
        if (dup2(said, STDERR_FILENO) < 0) _exit(FAILED);
        drawHere(page, paint);
    }
    const int why = errno;
    int status = 0;
    pid_t ended = -1;
    while (pid > 0 && (ended = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    const int waitWhy = errno;
    if (restore) sigaction(SIGCHLD, &before, nullptr);

    std::vector<char> image, printed;
    bool ok = false;
    if (pid < 0) {
        error = std::string("cannot draw: ") + std::strerror(why);
    } else if (ended < 0) {
        error = std::string("cannot draw: ") + std::strerror(waitWhy);
    } else if (!readAll(result, image)) {
        error = std::string("cannot draw: ") + std::strerror(errno != 0 ? errno : EIO);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == FAILED && !image.empty()) {
        error.assign(image.begin(), image.end());
        std::replace(error.begin(), error.end(), '\n', ' ');  // one line, whatever PLplot said
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != DRAWN) {
        error = howItEnded(status);
    } else {
        // PLplot's warnings, if any, as it would have printed them itself.
        if (readAll(said, printed) && !printed.empty()) {
            std::fwrite(printed.data(), 1, printed.size(), stderr);
        }
        errno = 0;
        ok = std::fwrite(image.data(), 1, image.size(), file) == image.size() &&
             std::fflush(file) == 0;
        if (!ok) {
            error = std::string("cannot write: ") + std::strerror(writeFailureReason(file));
        }
    }
    close(result);
    close(said);
    return ok;
}

}  // namespace chart_png
