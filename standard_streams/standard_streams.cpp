#include "standard_streams/standard_streams.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* NULL_DEVICE = "/dev/null";

const char* programName = nullptr;  // set by checkStandardStreamsAtExit
void (*failureHook)() = nullptr;    // and the hook it was given, or null

// Why the first failed write to each of the few streams a program writes
// failed; the oldest is given up past that many.
struct WriteFailure {
    const std::FILE* stream;
    int why;
};
constexpr int KEPT_WRITE_FAILURES = 16;
WriteFailure writeFailures[KEPT_WRITE_FAILURES] = {};
int nextWriteFailure = 0;

// Closes `stream` and tells whether everything written to it got through: no
// earlier write failed and closing, which writes what is still buffered,
// succeeded. On failure errno tells why, or is 0 when that is not known.
bool closeStream(std::FILE* stream) {
    const bool pending = __fpending(stream) != 0;
    const bool failedBefore = std::ferror(stream) != 0;
    // stdio forgets why a write failed; a descriptor held against writing
    // (openStandardDescriptors) is the one reason that can still be seen.
    const int why = (fcntl(fileno(stream), F_GETFL) & O_ACCMODE) == O_RDONLY ? EBADF : 0;
    errno = 0;
    const bool closeFailed = std::fclose(stream) != 0;
    // A descriptor closed with nothing to write is no failure.
    if (failedBefore || (closeFailed && (pending || errno != EBADF))) {
        if (!closeFailed) {
            errno = why;
        }
        return false;
    }
    return true;
}

[[noreturn]] void failureExit() {
    if (failureHook != nullptr) {
        failureHook();
    }
    _exit(EXIT_FAILURE);
}

extern "C" void closeStandardStreams() {
    if (!closeStream(stdout)) {
        const int why = writeFailure(stdout) != 0 ? writeFailure(stdout) : errno;
        if (why != 0) {
            std::fprintf(stderr, "%s: standard output: cannot write: %s\n", programName,
                         std::strerror(why));
        } else {
            std::fprintf(stderr, "%s: standard output: cannot write\n", programName);
        }
        closeStream(stderr);
        failureExit();
    }
    if (!closeStream(stderr)) {
        failureExit();
    }
}

}  // namespace

bool openStandardDescriptors(const SystemCalls& calls) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (calls.fcntl(fd, F_GETFD, 0) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor is this one: those below it are open.
        const int held = calls.open(NULL_DEVICE, fd == STDIN_FILENO ? O_WRONLY : O_RDONLY, 0);
        if (held != fd) {
            if (held >= 0) {
                calls.close(held);
            }
            return false;
        }
    }
    return true;
}

void checkStandardStreamsAtExit(const char* program, void (*beforeFailureExit)()) {
    if (programName == nullptr) {
        programName = program;
        failureHook = beforeFailureExit;
        std::atexit(closeStandardStreams);
    }
}

bool flushStream(std::FILE* stream) {
    if (stream == nullptr) {
        return true;  // fflush would flush every stream
    }
    errno = 0;
    if (std::fflush(stream) != 0 && errno != 0) {
        keepWriteFailure(stream, errno);
    }
    return std::ferror(stream) == 0;
}

void keepWriteFailure(const std::FILE* stream, int why) {
    if (stream == nullptr || why == 0 || writeFailure(stream) != 0) return;
    writeFailures[nextWriteFailure] = {stream, why};
    nextWriteFailure = (nextWriteFailure + 1) % KEPT_WRITE_FAILURES;
}

void forgetWriteFailure(const std::FILE* stream) {
    for (WriteFailure& kept : writeFailures) {
        if (kept.stream == stream) kept = {};
    }
}

int writeFailure(const std::FILE* stream) {
    for (const WriteFailure& kept : writeFailures) {
        if (kept.stream == stream && stream != nullptr) return kept.why;
    }
    return 0;
}

int writeFailureReason(const std::FILE* stream) {
    const int why = writeFailure(stream);
    return why != 0 ? why : errno != 0 ? errno : EIO;
}

bool standardStreamsFailed() { return !flushStream(stdout) || std::ferror(stderr) != 0; }
