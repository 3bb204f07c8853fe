/*
 * Samples the chosen stocks, the store's total and its capacity during a run, then draws them as
 * lines over days in one or two panels. The constructor picks the sampling stride and reserves the
 * series, record appends one value to each of them per kept hour, and recordDeath notes hours
 * apart from the sampling. write sets the colours and begins the page before the private draw
 * runs, which relies on both. Line style, width and colour are PLplot state that lasts from call
 * to call, so the order of the drawing steps matters.
 */
#include "marsbase_sim/charts/stock_chart.h"

#include <plplot.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "marsbase_sim/charts/chart_png.h"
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
// Colour map entries after the background and the axes; the resource lines take 5 to 16.
constexpr int TOTAL = 2;
constexpr int CAPACITY = 3;
constexpr int DEATH = 4;
constexpr int FIRST_LINE = 5;
constexpr PLFLT LINE_WIDTH = 2.5;
constexpr PLFLT DEATH_WIDTH = 1.5;
constexpr PLFLT AXIS_LABEL_GAP = 5.0;  // character heights from the panel's edge
constexpr PLFLT DAY_LABEL_GAP = 3.0;
constexpr PLFLT TITLE_GAP = 2.0;
constexpr int STORE_LABELS = 3;  // intervals on the store panel's short axis, at most
constexpr PLINT SOLID = 1, DASHED = 2, LONG_DASHED = 3;  // PLplot's built-in line styles
constexpr const char* DEATH_SYMBOL = "x";
constexpr int HOURS_PER_DAY = station_rates::HOURS_PER_DAY;

}  // namespace

// The stride is hours divided by MAX_POINTS, rounded up: 5000 hours give 1, 5001 give 2. The sum
// is done in long long so that a very long run can't overflow int, and the minimum of 1 keeps
// record from dividing by zero in a run of no hours.
StockChart::StockChart(const std::vector<ResourceId>& resources, bool showTotal, bool showCapacity,
                       int hours)
    : resources(resources),
      showTotal(showTotal),
      showCapacity(showCapacity),
      hours(hours),
      stride(static_cast<int>(
          std::max(1LL, (static_cast<long long>(hours) + MAX_POINTS - 1) / MAX_POINTS))),
      stocks(resources.size()) {
    // The two extra places are for hour 0 and for a last hour off the stride. 5001 hours at stride
    // 2 keep 0, 2, ... 5000 and then 5001, which is 2502 samples, or 5001 / 2 + 2.
    const std::size_t samples = static_cast<std::size_t>(hours / stride) + 2;
    sampleHours.reserve(samples);
    for (auto& line : stocks) {
        line.reserve(samples);
    }
    totals.reserve(samples);
    capacities.reserve(samples);
    // Deaths beyond this number would still be kept, but the vector would have to grow.
    deathHours.reserve(static_cast<std::size_t>(station_rates::INITIAL_CREW));
}

void StockChart::record(int hour, const Station& station) {
    // The last hour is kept even off the stride, so the lines reach the end of the run.
    if (hour % stride != 0 && hour != hours) {
        return;
    }
    const ResourceStore& store = station.store;
    sampleHours.push_back(hour);
    // Each series gets one value per kept hour. draw passes a single point count for all of them,
    // so they must stay equally long.
    for (std::size_t i = 0; i < resources.size(); ++i) {
        stocks[i].push_back(store.amount(resources[i]));
    }
    totals.push_back(store.total);
    capacities.push_back(store.capacity);
}

// Several deaths in one hour give equal entries, whose marks fall on top of each other.
void StockChart::recordDeath(int hour) { deathHours.push_back(hour); }

namespace {

// The hours of `sampleHours` as days, the chart's axis.
std::vector<PLFLT> inDays(const std::vector<double>& sampleHours) {
    std::vector<PLFLT> days;
    days.reserve(sampleHours.size());
    for (double hour : sampleHours) days.push_back(hour / HOURS_PER_DAY);
    return days;
}

// A step of 1, 2 or 5 times a power of ten that cuts 0..top into at most
// `intervals` parts: few labels on a short axis.
double niceStep(double top, int intervals) {
    // For top 1000 and 3 intervals, scale grows to 100, as 1000 * 3 is already enough. Steps of
    // 100 and 200 reach just 300 and 600, so the result is 500. The step is never below 1.
    double scale = 1.0;
    while (scale * 10 * intervals < top) scale *= 10;
    for (double step : {1.0, 2.0, 5.0, 10.0}) {
        if (step * scale * intervals >= top) return step * scale;
    }
    // The loop above stops once ten times scale fits, so for an ordinary top the list has already
    // answered.
    return 10 * scale;
}

// Starts at 1 so that series of zeros still give a window with some height, then adds 5% so that
// the highest line stays clear of the frame.
double highest(const std::vector<const std::vector<double>*>& series) {
    double top = 1.0;
    for (const auto* line : series) {
        for (double v : *line) top = std::max(top, v);
    }
    return top * 1.05;
}

}  // namespace

void StockChart::draw(const char* stationName, unsigned seed) const {
    const std::vector<PLFLT> days = inDays(sampleHours);
    const auto n = static_cast<PLINT>(days.size());
    // A run of no hours gets an axis one day long, because a window of no width can't be drawn in.
    const double right = (hours > 0 ? hours : HOURS_PER_DAY) / static_cast<double>(HOURS_PER_DAY);
    const bool storePanel = showTotal || showCapacity;
    const bool stockPanel = !stocks.empty();
    char title[Station::NAME_SIZE + 48];
    std::snprintf(title, sizeof title, "%s over %d hours, seed %u", stationName, hours, seed);

    // The store's total and capacity in a panel of their own above the stocks,
    // so that the stocks fill theirs.
    const double split = stockPanel && storePanel ? PANEL_SPLIT : BOX_BOTTOM;
    // Draws in the current window's units, so it must follow the plwind of its panel and get the
    // same top. It restores the solid style but leaves the death colour and width set, so callers
    // choose their own again.
    const auto deathMarks = [&](double top) {
        plcol0(DEATH);
        pllsty(DASHED);
        plwidth(DEATH_WIDTH);
        for (double hour : deathHours) {
            const PLFLT xs[2] = {hour / HOURS_PER_DAY, hour / HOURS_PER_DAY};
            const PLFLT ys[2] = {0, top};
            plline(2, xs, ys);
        }
        pllsty(SOLID);
    };
    if (storePanel) {
        // Just the series on show set the scale; a hidden capacity doesn't flatten the total.
        std::vector<const std::vector<double>*> shown;
        if (showTotal) shown.push_back(&totals);
        if (showCapacity) shown.push_back(&capacities);
        const double top = highest(shown);
        plvpor(BOX_LEFT, BOX_RIGHT, stockPanel ? split + PANEL_GAP : BOX_BOTTOM, BOX_TOP);
        plwind(0, right, 0, top);
        plcol0(AXES);
        plwidth(1);
        // Above a stock panel the days go unnumbered, as the lower axis carries them, and the step
        // is set by hand to suit the low panel. Alone, a step of 0 leaves the choice to PLplot.
        plbox(stockPanel ? "bcst" : "bcnst", 0, 0, "bcnstv",
              stockPanel ? niceStep(top, STORE_LABELS) : 0, 0);
        plmtex("l", AXIS_LABEL_GAP, 0.5, 0.5, "store, kg");
        plmtex("t", TITLE_GAP, 0.5, 0.5, title);
        if (!stockPanel) plmtex("b", DAY_LABEL_GAP, 0.5, 0.5, "day");
        plwidth(LINE_WIDTH);
        if (showTotal) {
            plcol0(TOTAL);
            plline(n, days.data(), totals.data());
        }
        // Dashed and drawn after the total, so that where a full store makes the two lines meet,
        // the total shows through the gaps.
        if (showCapacity) {
            plcol0(CAPACITY);
            pllsty(DASHED);
            plline(n, days.data(), capacities.data());
            pllsty(SOLID);
        }
        deathMarks(top);
    }
    if (stockPanel) {
        std::vector<const std::vector<double>*> shown;
        for (const auto& line : stocks) shown.push_back(&line);
        // All chosen stocks share one scale, set by the largest of them.
        const double top = highest(shown);
        plvpor(BOX_LEFT, BOX_RIGHT, BOX_BOTTOM, storePanel ? split : BOX_TOP);
        plwind(0, right, 0, top);
        plcol0(AXES);
        plwidth(1);
        plbox("bcnst", 0, 0, "bcnstv", 0, 0);
        plmtex("l", AXIS_LABEL_GAP, 0.5, 0.5, "stock, kg");
        plmtex("b", DAY_LABEL_GAP, 0.5, 0.5, "day");
        if (!storePanel) plmtex("t", TITLE_GAP, 0.5, 0.5, title);
        plwidth(LINE_WIDTH);
        // From the thirteenth resource on, colours start again in long dashes: index 12 has the
        // colour of index 0 but not its style.
        for (std::size_t i = 0; i < stocks.size(); ++i) {
            plcol0(FIRST_LINE + static_cast<int>(i % LINE_COLOURS));
            pllsty(i < LINE_COLOURS ? SOLID : LONG_DASHED);
            plline(n, days.data(), stocks[i].data());
        }
        pllsty(SOLID);
        deathMarks(top);
        plcol0(DEATH);
        for (double hour : deathHours) {
            // The cross sits just below the top of the panel, on the death's dashed line.
            const PLFLT x = hour / HOURS_PER_DAY, mark = top * 0.97;
            plstring(1, &x, &mark, DEATH_SYMBOL);
        }
    }
    // A line needs two samples, and a run of no hours has at most the one for hour 0.
    if (sampleHours.size() < 2) {
        // A run of no hours has no line to draw: say so on the empty frame.
        plcol0(AXES);
        // Rescales the last panel drawn to a unit square, so that 0.5, 0.5 is its middle whatever
        // its scale was.
        plwind(0, 1, 0, 1);
        plptex(0.5, 0.5, 1, 0, 0.5, "no hours run: nothing to draw");
        return;
    }

    // Legend: what the chart shows, the deaths only when someone died.
    std::vector<PLINT> options, colours, styles;
    std::vector<PLFLT> widths;
    std::vector<PLCHAR_VECTOR> texts, symbols;
    // Appends to all six lists together, since pllegend reads them by a common index.
    const auto entry = [&](int colour, PLINT style, PLFLT width, const char* text) {
        options.push_back(PL_LEGEND_LINE);
        colours.push_back(colour);
        styles.push_back(style);
        widths.push_back(width);
        texts.push_back(text);
        symbols.push_back("");
    };
    // Repeats the colour and style rule used for drawing; the two must change together or the
    // legend will name the wrong line.
    for (std::size_t i = 0; i < stocks.size(); ++i) {
        entry(FIRST_LINE + static_cast<int>(i % LINE_COLOURS),
              i < LINE_COLOURS ? SOLID : LONG_DASHED, LINE_WIDTH, RESOURCES[resources[i]].csvKey);
    }
    if (showTotal) entry(TOTAL, SOLID, LINE_WIDTH, "total");
    if (showCapacity) entry(CAPACITY, DASHED, LINE_WIDTH, "capacity");
    if (!deathHours.empty()) {
        entry(DEATH, DASHED, DEATH_WIDTH, "colonist death");
        // The cross is added to the line sample only with a stock panel, the one place where
        // crosses are drawn.
        options.back() |= stockPanel ? PL_LEGEND_SYMBOL : 0;
        symbols.back() = DEATH_SYMBOL;
    }
    const auto entries = static_cast<PLINT>(options.size());
    // Symbol settings are filled in for all entries, though PLplot uses them just where the symbol
    // option is set.
    std::vector<PLINT> symbolColours(options.size(), DEATH), symbolNumbers(options.size(), 1);
    std::vector<PLINT> textColours(options.size(), AXES), noBoxes(options.size(), 0);
    std::vector<PLFLT> symbolScales(options.size(), 1.0), noScales(options.size(), 0);
    PLFLT legendWidth = 0, legendHeight = 0;
    // The width still set from the lines or death marks would otherwise thicken the legend's
    // frame.
    plwidth(1);
    pllegend(&legendWidth, &legendHeight, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
             PL_POSITION_RIGHT | PL_POSITION_OUTSIDE, 0.02, 0.0, 0.05, BACKGROUND, AXES, SOLID, 0,
             0, entries, options.data(), 1.0, LEGEND_TEXT_SCALE, 2.0, 0.0, textColours.data(),
             texts.data(), noBoxes.data(), noBoxes.data(), noScales.data(), noScales.data(),
             colours.data(), styles.data(), widths.data(), symbolColours.data(),
             symbolScales.data(), symbolNumbers.data(), symbols.data());
}

bool StockChart::write(std::FILE* file, const char* stationName, unsigned seed,
                       std::string& error) const {
    const chart_png::Page page{WIDTH, HEIGHT, FIRST_LINE + LINE_COLOURS};
    return chart_png::draw(
        page,
        [&] {
            setColour(TOTAL, totalColour);
            setColour(CAPACITY, capacityColour);
            setColour(DEATH, deathColour);
            for (int i = 0; i < LINE_COLOURS; ++i) {
                setColour(FIRST_LINE + i, lineColours[i]);
            }
            chart_png::setTextAndAxes();  // whole kilograms and days on the axes
            // The page has to be advanced before draw sets its first viewport.
            pladv(0);
            draw(stationName, seed);
        },
        file, error);
}
