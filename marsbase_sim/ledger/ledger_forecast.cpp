/*
 * Turns the last full day's net change of each resource and the stocks now into lines of text that
 * say what runs out and when the store fills. endFullDay overwrites the figures that lines reads,
 * so the rates stay those of that day until the next call. Refusals are tracked apart, hour by
 * hour, and a store that is refusing is reported as full in place of the filling estimate.
 */
#include "marsbase_sim/ledger/ledger_forecast.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "sim/station_rates.h"

namespace {

constexpr int HOURS_PER_DAY = station_rates::HOURS_PER_DAY;

std::string format(const char* form, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* form, ...) {
    // Longer text is cut to 159 characters.
    char text[160];
    va_list args;
    va_start(args, form);
    std::vsnprintf(text, sizeof text, form, args);
    va_end(args);
    return text;
}

// The hours that `amount` lasts at `perDay` a day, rounded; the largest count
// when they are more than a long long holds (a rate next to nothing).
long long hoursAt(double amount, double perDay) {
    // For example, 10 kg at 48 kg a day is 2 kg an hour, so 5 hours. Both callers pass a perDay
    // above zero.
    const double hours = amount / (perDay / HOURS_PER_DAY);
    return hours < static_cast<double>(LLONG_MAX) ? std::llround(hours) : LLONG_MAX;
}

}  // namespace

void LedgerForecast::endFullDay(int day, const Ledger& ledger) {
    lastFullDay = day;
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        dayNet[id] = ledger.net(static_cast<ResourceId>(id));
    }
}

std::vector<std::string> LedgerForecast::lines(const ResourceStore& store) const {
    std::vector<std::string> out;
    double storeNet = 0.0;
    if (lastFullDay < 0) {
        out.push_back("forecast: no full day of the ledger yet");
    } else {
        // Hours count from 1: day 0 covers hours 1-24 and day 2 hours 49-72.
        out.push_back(format("forecast from the last full day, day %d (hours %d-%d):", lastFullDay,
                             lastFullDay * HOURS_PER_DAY + 1, (lastFullDay + 1) * HOURS_PER_DAY));
        for (int id = 0; id < RESOURCE_COUNT; ++id) {
            // Summed before the skip below, so that rising stocks count towards the store's net
            // change too.
            storeNet += dayNet[id];
            if (!(dayNet[id] < 0.0)) {
                continue;
            }
            const double stock = store.amount(static_cast<ResourceId>(id));
            const long long hours = hoursAt(stock, -dayNet[id]);
            out.push_back(format("  %s: %.6g kg a day, %.6g kg left, runs out in about %lld hours",
                                 RESOURCES[id].csvKey, dayNet[id], stock, hours));
        }
    }
    if (fullSince > 0) {
        out.push_back(format("  store: full since hour %d, %.6g kg refused since then", fullSince,
                             refusedSinceFull));
    } else if (lastFullDay >= 0 && storeNet > 0.0) {
        // A total above the capacity counts as no free room, which gives 0 hours.
        const double free = std::fmax(0.0, store.capacity - store.total);
        const long long hours = hoursAt(free, storeNet);
        out.push_back(format("  store: %.6g kg a day, %.6g kg free, full in about %lld hours",
                             storeNet, free, hours));
    } else if (lastFullDay >= 0) {
        out.push_back(format("  store: %.6g kg a day, not filling", storeNet));
    }
    return out;
}
