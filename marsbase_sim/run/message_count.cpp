/*
 * Gathers repeated messages into stretches of hours and prints one line for each stretch.
 * message() only counts, in thisHour, because it is not told the hour; endTick() then books those
 * counts under the hour just ticked and writes the stretches that have gone quiet. finish() has to
 * be called after the run, or the stretches still open are lost. An entry outlives its stretch and
 * serves the same text when it comes again.
 */
#include "marsbase_sim/run/message_count.h"

#include <algorithm>
#include <cstring>

MessageCount::MessageCount(std::FILE* out) : stretches(MESSAGE_ROOM), out(out) {
    for (Stretch& stretch : stretches) stretch.text.reserve(TEXT_ROOM);
}

void MessageCount::message(const char* text) {
    std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') --length;  // the farm's do not end a line
    for (std::size_t i = 0; i < met; ++i) {
        Stretch& stretch = stretches[i];
        if (stretch.text.size() == length && stretch.text.compare(0, length, text, length) == 0) {
            ++stretch.thisHour;
            return;
        }
    }
    if (met == stretches.size()) stretches.emplace_back();
    // The reference is taken after the emplace_back above, since growing the vector may move its
    // elements.
    Stretch& stretch = stretches[met++];
    stretch.text.assign(text, length);
    stretch.thisHour = 1;
}

bool MessageCount::endTick(Station& /*station*/, int hour, std::size_t /*died*/,
                           double /*refused*/) {
    for (std::size_t i = 0; i < met; ++i) {
        Stretch& stretch = stretches[i];
        // With the last message in hour 100, the stretch is written at hour 124; a message in hour
        // 124 itself would still extend it.
        if (stretch.open && stretch.thisHour == 0 && hour - stretch.last >= QUIET_HOURS) {
            write(stretch);
            stretch.open = false;
        }
        if (stretch.thisHour == 0) continue;
        if (!stretch.open) {
            stretch.open = true;
            stretch.first = hour;
            stretch.count = stretch.hours = stretch.most = 0;
        }
        stretch.last = hour;
        stretch.count += stretch.thisHour;
        ++stretch.hours;
        stretch.most = std::max(stretch.most, stretch.thisHour);
        stretch.thisHour = 0;
    }
    return true;
}

void MessageCount::finish() {
    // The open ones, each time the one that began first (the first met of those).
    while (true) {
        Stretch* first = nullptr;
        for (std::size_t i = 0; i < met; ++i) {
            Stretch& stretch = stretches[i];
            // The strict < leaves a tie to the message met first.
            if (stretch.open && (first == nullptr || stretch.first < first->first)) {
                first = &stretch;
            }
        }
        if (first == nullptr) return;
        write(*first);
        first->open = false;
    }
}

void MessageCount::write(const Stretch& stretch) {
    std::fputs(stretch.text.c_str(), out);
    if (stretch.count == 1) {
        std::fprintf(out, " (hour %d)\n", stretch.first);
    } else if (stretch.first == stretch.last) {
        std::fprintf(out, " (%lld times in hour %d)\n", stretch.count, stretch.first);
    } else {
        std::fprintf(out, " (%lld times in hours %d to %d", stretch.count, stretch.first,
                     stretch.last);
        // Hours 4360 to 4440 span 81 hours, so a message that came in 60 hours gets "in 60 of
        // them".
        if (stretch.hours == stretch.last - stretch.first + 1) {
            std::fputs(", every hour", out);
        } else {
            std::fprintf(out, ", in %d of them", stretch.hours);
        }
        if (stretch.most > 1) std::fprintf(out, ", up to %d an hour", stretch.most);
        std::fputs(")\n", out);
    }
    std::fflush(out);
}
