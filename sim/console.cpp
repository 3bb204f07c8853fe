#include "sim/console.h"

#include <cstring>

void Console::write(const char* message) {
    if (sink != nullptr) {
        sink->message(message);
        return;
    }
    const std::size_t length = std::strlen(message);
    if (length == 0 || out == nullptr) {
        return;
    }
    std::fwrite(message, 1, length, out);
    open = message[length - 1] != '\n';
}
