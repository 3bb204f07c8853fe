/*
 * Gathers samples of a station's stock during a run and draws them through PLplot as one PNG line
 * chart. The constructor fixes how many hours lie between samples, record and recordDeath then
 * append to vectors in the object, and write turns these into lines, death marks and a legend
 * without changing them. The sample vectors grow together, so one index means the same hour in
 * each. PLplot keeps the current colour, width and line style as global state, so the order of the
 * drawing calls in write matters.
 */
#include "marsbase_sim/stock_chart.h"

#include <plplot.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "marsbase_sim/chart_png.h"
#include "sim/station_rates.h"

// clang-format off
const unsigned char StockChart::lineColours[LINE_COLOURS][3] = {
    //  red green blue
    {   0, 114, 178},  // blue
    {   0, 158, 115},  // green
    { 213,  94,   0},  // vermilion
    { 204, 121, 167},  // pink
    {  86, 180, 233},  // sky blue
    { 230, 159,   0},  // orange
    { 128,   0, 128},  // purple
    {   0, 128, 128},  // teal
    { 128, 128,   0},  // olive
    { 160,  82,  45},  // sienna
    {  70,  70, 200},  // indigo
    {  60, 180,  60},  // leaf green
};
const unsigned char StockChart::totalColour[3]    = {  20,  20,  20};
const unsigned char StockChart::capacityColour[3] = { 140, 140, 140};
const unsigned char StockChart::deathColour[3]    = { 220,   0,   0};
// clang-format on

namespace {

using chart_png::AXES;
using chart_png::BACKGROUND;
using chart_png::LEGEND_TEXT_SCALE;
using chart_png::setColour;
// Slots in PLplot's colour map. Resource i draws in FIRST_LINE + i % LINE_COLOURS, so resource 0
// takes slot 5 and resource LINE_COLOURS takes slot 5 again, told apart by its long dashes.
constexpr int TOTAL = 2;
constexpr int CAPACITY = 3;
constexpr int DEATH = 4;
constexpr int FIRST_LINE = 5;
constexpr PLFLT LINE_WIDTH = 2.5;
constexpr PLINT SOLID = 1, DASHED = 2, LONG_DASHED = 3;  // PLplot's built-in line styles
constexpr const char* DEATH_SYMBOL = "x";
constexpr int HOURS_PER_DAY = station_rates::HOURS_PER_DAY;
constexpr int MAX_DAY_MARKS = 120;  // more marks than this on the axis would smudge it

// PLplot ends the process on a fatal error; name the cause in one line first.
int onPlplotError(PLCHAR_VECTOR message) {
    std::fprintf(stderr, "marsbase-sim: chart: PLplot failed: %s\n", message);
    // PLplot exits with the handler's return value, so it must not be 0; 1 equals EXIT_IO_FAILURE.
    return 1;
}

// Day marks on the hour axis: a tick every `dayStep` days (1, 2, 5, 10, ...,
// as few as keep them apart), labelled every tenth on runs of over 20 marks.
int dayTicks(int hours, PLFLT& major, PLINT& minorPerMajor) {
    const int days = hours / HOURS_PER_DAY + 1;
    int dayStep = 1;
    const int steps[] = {1, 2, 5};
    // For 1000 days the steps 1, 2 and 5 leave 1000, 500 and 200 marks, all above 120; the next
    // scale tries 10, which leaves 100 and ends both loops.
    for (int scale = 1; days / dayStep > MAX_DAY_MARKS; scale *= 10) {
        for (int step : steps) {
            dayStep = step * scale;
            if (days / dayStep <= MAX_DAY_MARKS) {
                break;
            }
        }
    }
    // With the 100 marks of a 1000-day run this gives 10, so a label comes every 100 days; a
    // 15-day run gets 1 and labels each day.
    minorPerMajor = days / dayStep <= 20 ? 1 : 10;
    major = static_cast<PLFLT>(dayStep) * minorPerMajor * HOURS_PER_DAY;
    return dayStep;
}

}  // namespace

// The stride is hours / MAX_POINTS rounded up, at least 1: 2 * MAX_POINTS + 1 hours give 3. The
// sum is done in long long so that a large hour count cannot overflow int.
StockChart::StockChart(const std::vector<ResourceId>& resources, int hours)
    : resources(resources),
      hours(hours),
      stride(static_cast<int>(
          std::max(1LL, (static_cast<long long>(hours) + MAX_POINTS - 1) / MAX_POINTS))),
      stocks(resources.size()) {
    // Room for hour 0, each multiple of the stride and a last hour that is no multiple: 10 hours
    // at stride 4 sample 0, 4, 8 and 10, which is 10 / 4 + 2.
    const std::size_t samples = static_cast<std::size_t>(hours / stride) + 2;
    sampleHours.reserve(samples);
    for (auto& line : stocks) {
        line.reserve(samples);
    }
    totals.reserve(samples);
    capacities.reserve(samples);
    deathHours.reserve(static_cast<std::size_t>(station_rates::INITIAL_CREW));
}

// Expects rising hours, because the lines join the samples in the order they were added. The final
// hour is kept even off the stride, so the lines reach the right edge.
void StockChart::record(int hour, const Station& station) {
    if (hour % stride != 0 && hour != hours) {
        return;
    }
    const ResourceStore& store = station.store;
    sampleHours.push_back(hour);
    for (std::size_t i = 0; i < resources.size(); ++i) {
        stocks[i].push_back(store.amount(resources[i]));
    }
    totals.push_back(store.total);
    capacities.push_back(store.capacity);
}

// Deaths are not thinned by the stride, so each mark stands at its exact hour.
void StockChart::recordDeath(int hour) { deathHours.push_back(hour); }

bool StockChart::write(std::FILE* file, const char* stationName, unsigned seed,
                       std::string& error) const {
    chart_png::Png png;
    if (!png.open(error)) {
        return false;
    }

    // Starting at 1 keeps the axis from having zero height when nothing was sampled or all stocks
    // are zero. The 5% added below is headroom: a peak of 200 gives a top of 210.
    double top = 1.0;
    for (const auto* series : {&totals, &capacities}) {
        for (double v : *series) top = std::max(top, v);
    }
    for (const auto& line : stocks) {
        for (double v : line) top = std::max(top, v);
    }
    top *= 1.05;
    // A run of 0 hours would otherwise give plwind an empty range.
    const double right = std::max(1, hours);
    const auto n = static_cast<PLINT>(sampleHours.size());

    png.beginPage(WIDTH, HEIGHT, FIRST_LINE + LINE_COLOURS, onPlplotError);
    setColour(TOTAL, totalColour);
    setColour(CAPACITY, capacityColour);
    setColour(DEATH, deathColour);
    for (int i = 0; i < LINE_COLOURS; ++i) {
        setColour(FIRST_LINE + i, lineColours[i]);
    }

    chart_png::Png::setTextAndAxes();  // whole kilograms on the axis
    pladv(0);
    plvpor(BOX_LEFT, BOX_RIGHT, BOX_BOTTOM, BOX_TOP);
    plwind(0, right, 0, top);
    plcol0(AXES);
    plwidth(1);
    PLFLT major = 0;
    PLINT minorPerMajor = 1;
    const int dayStep = dayTicks(hours, major, minorPerMajor);
    plbox("bcnst", major, minorPerMajor, "bcnstv", 0, 0);
    char axis[64];
    if (dayStep == 1) {
        std::snprintf(axis, sizeof axis, "hour (a tick each day)");
    } else {
        std::snprintf(axis, sizeof axis, "hour (a tick every %d days)", dayStep);
    }
    // The 48 spare bytes cover the 19 fixed characters, both numbers at their longest and the
    // closing null.
    char title[Station::NAME_SIZE + 48];
    std::snprintf(title, sizeof title, "%s over %d hours, seed %u", stationName, hours, seed);
    pllab(axis, "kg", title);

    plwidth(LINE_WIDTH);
    for (std::size_t i = 0; i < stocks.size(); ++i) {
        plcol0(FIRST_LINE + static_cast<int>(i % LINE_COLOURS));
        pllsty(i < LINE_COLOURS ? SOLID : LONG_DASHED);
        plline(n, sampleHours.data(), stocks[i].data());
    }
    plcol0(TOTAL);
    pllsty(SOLID);
    plline(n, sampleHours.data(), totals.data());
    plcol0(CAPACITY);
    pllsty(DASHED);
    plline(n, sampleHours.data(), capacities.data());

    plcol0(DEATH);
    pllsty(DASHED);
    plwidth(1.5);
    for (double hour : deathHours) {
        const PLFLT xs[2] = {hour, hour};
        const PLFLT ys[2] = {0, top};
        plline(2, xs, ys);
        // Just under the top edge: at a top of 210 the symbol sits at 203.7.
        const PLFLT mark = top * 0.97;
        plstring(1, &hour, &mark, DEATH_SYMBOL);
    }
    pllsty(SOLID);

    // Legend: the chosen resources, the total, the capacity and the deaths.
    const int entries = static_cast<int>(stocks.size()) + 3;
    std::vector<PLINT> options(entries, PL_LEGEND_LINE);
    std::vector<PLINT> colours(entries), styles(entries, SOLID), symbolColours(entries, DEATH);
    std::vector<PLFLT> widths(entries, LINE_WIDTH), symbolScales(entries, 1.0);
    std::vector<PLINT> symbolNumbers(entries, 1), textColours(entries, AXES);
    std::vector<PLINT> noBoxes(entries, 0);
    std::vector<PLFLT> noScales(entries, 0);
    std::vector<PLCHAR_VECTOR> texts(entries), symbols(entries, "");
    for (std::size_t i = 0; i < stocks.size(); ++i) {
        colours[i] = FIRST_LINE + static_cast<int>(i % LINE_COLOURS);
        styles[i] = i < LINE_COLOURS ? SOLID : LONG_DASHED;
        texts[i] = RESOURCES[resources[i]].csvKey;
    }
    // The fixed entries follow the resources: with two resources, total is entry 2, capacity 3 and
    // deaths 4. Their colours, styles and widths must match those drawn above.
    const std::size_t t = stocks.size();
    colours[t] = TOTAL;
    texts[t] = "total";
    colours[t + 1] = CAPACITY;
    styles[t + 1] = DASHED;
    texts[t + 1] = "capacity";
    colours[t + 2] = DEATH;
    styles[t + 2] = DASHED;
    widths[t + 2] = 1.5;
    options[t + 2] = PL_LEGEND_LINE | PL_LEGEND_SYMBOL;
    symbols[t + 2] = DEATH_SYMBOL;
    texts[t + 2] = "colonist death";
    PLFLT legendWidth = 0, legendHeight = 0;
    plwidth(1);
    // The box and scale arrays only fill parameters, since no entry asks for a colour box.
    pllegend(&legendWidth, &legendHeight, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
             PL_POSITION_RIGHT | PL_POSITION_OUTSIDE, 0.02, 0.0, 0.05, BACKGROUND, AXES, SOLID, 0,
             0, entries, options.data(), 1.0, LEGEND_TEXT_SCALE, 2.0, 0.0, textColours.data(),
             texts.data(), noBoxes.data(), noBoxes.data(), noScales.data(), noScales.data(),
             colours.data(), styles.data(), widths.data(), symbolColours.data(),
             symbolScales.data(), symbolNumbers.data(), symbols.data());
    // Ends the PLplot session and flushes its output, so it must come before the image is copied
    // to the file.
    plend();
    return png.writeTo(file, error);
}
