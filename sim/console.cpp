#include "sim/console.h"

#include <cstring>

void Console::write(const char* message) {
    if (sink != nullptr) {
        sink->message(message);
        return;
    }
    // Without a stream (the planner's runs, --quiet) nothing is measured either.
    if (out == nullptr) {
        return;
    }
    const std::size_t length = std::strlen(message);
    if (length == 0) {
        return;
    }
    std::fwrite(message, 1, length, out);
    open = message[length - 1] != '\n';
}
