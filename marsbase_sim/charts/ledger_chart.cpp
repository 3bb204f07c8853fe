/*
 * Sums daily ledger figures into bars of one or more days and draws them as bands stacked away
 * from zero, production upwards and consumption downwards. The constructor fixes how many days
 * share a bar, recordDay adds to the sums, and write divides them by the days held to get means.
 * The scale is worked out before drawing starts, so it has to count the same amounts that the
 * paint function later stacks. Bands share two running edges, which makes their drawing order the
 * stacking order.
 */
#include "marsbase_sim/charts/ledger_chart.h"

#include <plplot.h>

#include <algorithm>

#include "marsbase_sim/charts/chart_png.h"
#include "marsbase_sim/charts/stock_chart.h"
#include "sim/station.h"
#include "sim/station_rates.h"

const unsigned char LedgerChart::refusedColour[3] = {240, 128, 128};

namespace {

using chart_png::AXES;
using chart_png::BACKGROUND;
using chart_png::LEGEND_TEXT_SCALE;
using chart_png::setColour;
// Entries 0 and 1 are the background and the axes, so the chart's own colours start at 2 and the
// sources' at 3.
constexpr int REFUSED = 2;
constexpr int FIRST_SOURCE = 3;
constexpr int HOURS_PER_DAY = station_rates::HOURS_PER_DAY;

// One band of the stack: from `lower` to `upper` over each bar, as a polygon
// of steps (bar i spans days x[i] .. x[i + 1]).
void fillBand(const std::vector<PLFLT>& x, const std::vector<PLFLT>& lower,
              const std::vector<PLFLT>& upper) {
    // x needs one more element than lower and upper. The outline runs along the upper edge left to
    // right, then back along the lower one, four points a bar: a single bar gives (x0, u), (x1,
    // u), (x1, l), (x0, l).
    const std::size_t n = lower.size();
    std::vector<PLFLT> px, py;
    px.reserve(4 * n);
    py.reserve(4 * n);
    for (std::size_t i = 0; i < n; ++i) {
        px.insert(px.end(), {x[i], x[i + 1]});
        py.insert(py.end(), {upper[i], upper[i]});
    }
    // The test reads i before the decrement, so the body sees n - 1 down to 0 although i is
    // unsigned.
    for (std::size_t i = n; i-- > 0;) {
        px.insert(px.end(), {x[i + 1], x[i]});
        py.insert(py.end(), {lower[i], lower[i]});
    }
    plfill(static_cast<PLINT>(px.size()), px.data(), py.data());
}

}  // namespace

LedgerChart::LedgerChart(ResourceId resource, int hours, const LedgerSources& sources)
    : resource(resource), daysPerBar(1), sources(sources) {
    // A started day counts as a whole one, since it gets recorded too.
    const int days = hours / HOURS_PER_DAY + (hours % HOURS_PER_DAY != 0 ? 1 : 0);
    // Division rounded up: 1500 days give 1 day a bar, 1501 give 2. The lower limit of 1 covers a
    // run of no hours, where the quotient is 0 and would become a divisor.
    daysPerBar = std::max(1, (days + MAX_BARS - 1) / MAX_BARS);
    bars.reserve(static_cast<std::size_t>(days / daysPerBar + 1));
}

void LedgerChart::recordDay(int day, const Ledger& ledger) {
    const std::size_t index = static_cast<std::size_t>(day / daysPerBar);
    // New bars start zeroed. write divides by a bar's days, so the days must come without a gap
    // that leaves a whole bar empty.
    while (bars.size() <= index) {
        bars.push_back(Bar{});
    }
    Bar& bar = bars[index];
    // Visits the set bits of the source mask from the lowest up, clearing one each round: mask
    // 1010 in binary gives sources 1 and 3.
    for (std::uint32_t left = ledger.sourcesOf(resource); left != 0; left &= left - 1) {
        const int source = __builtin_ctz(left);
        const LedgerFigures& f = ledger.at(resource, source);
        bar.produced[source] += f.produced;
        bar.consumed[source] += f.consumed;
        // Refused kg are pooled over the sources, because they are drawn as one band.
        bar.refused += f.refused;
    }
    // Counted rather than assumed to be daysPerBar, as the last bar may hold fewer days.
    ++bar.days;
}

bool LedgerChart::write(std::FILE* file, const char* stationName, unsigned seed,
                        std::string& error) const {
    // Each bar's mean kg per day, by source, and the sources that appear at all.
    const std::size_t n = bars.size();
    // Bar edges in days, one more than there are bars. Three days at two a bar give 0, 2, 3, so a
    // short last bar is drawn narrower.
    std::vector<PLFLT> x(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<PLFLT>(i) * daysPerBar;
        x[i + 1] = x[i] + bars[i].days;
    }
    // A source whose figures are all refused kg is left out here; its kg still show in the refused
    // band.
    std::vector<int> shown;  // in name order
    for (int source : sources.byName()) {
        for (const Bar& bar : bars) {
            if (bar.produced[source] != 0.0 || bar.consumed[source] != 0.0) {
                shown.push_back(source);
                break;
            }
        }
    }
    // The outer edges of what has been stacked so far, above and below zero.
    std::vector<PLFLT> up(n, 0.0), down(n, 0.0);
    double top = 0.0, bottom = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Bar& bar = bars[i];
        // Refused kg count towards the height because their band lies on top of production. The
        // consumption depth is kept positive here and negated when the window is set.
        double produced = bar.refused, consumed = 0.0;
        for (int source : shown) {
            produced += bar.produced[source];
            consumed += bar.consumed[source];
        }
        top = std::max(top, produced / bar.days);
        bottom = std::max(bottom, consumed / bar.days);
    }
    // With nothing to show, both limits are 0 and the window would have no height.
    if (top == 0.0 && bottom == 0.0) {
        top = 1.0;
    }
    // 5% of the whole span at either end: top 60 and bottom 40 give a margin of 5 and a window
    // from -45 to 65.
    const double margin = 0.05 * (top + bottom);
    const double right = std::max<double>(1.0, n == 0 ? 1.0 : x[n]);

    const chart_png::Page page{WIDTH, HEIGHT, FIRST_SOURCE + StockChart::LINE_COLOURS};
    // The function moves the captured up and down edges as it draws, so it is good for one call; a
    // second would stack on top of the first.
    const auto paint = [&] {
        setColour(REFUSED, refusedColour);
        for (int i = 0; i < StockChart::LINE_COLOURS; ++i) {
            setColour(FIRST_SOURCE + i, StockChart::lineColours[i]);
        }
        chart_png::setTextAndAxes();
        pladv(0);
        plvpor(BOX_LEFT, BOX_RIGHT, BOX_BOTTOM, BOX_TOP);
        plwind(0, right, -bottom - margin, top + margin);

        // Production upwards from 0, then the refused kg on top; consumption downwards.
        bool refused = false;
        for (const Bar& bar : bars) refused = refused || bar.refused > 0.0;
        // The old edge is copied before it moves, and the band fills the space between the two.
        // Colours repeat from the thirteenth source on.
        for (std::size_t k = 0; k < shown.size(); ++k) {
            std::vector<PLFLT> lower = up;
            for (std::size_t i = 0; i < n; ++i) up[i] += bars[i].produced[shown[k]] / bars[i].days;
            plcol0(FIRST_SOURCE + static_cast<int>(k % StockChart::LINE_COLOURS));
            fillBand(x, lower, up);
            // Below zero the roles swap: the old edge is the upper one. Means of 3 and then 2 kg
            // give bands from 0 to -3 and from -3 to -5.
            std::vector<PLFLT> upper = down;
            for (std::size_t i = 0; i < n; ++i)
                down[i] -= bars[i].consumed[shown[k]] / bars[i].days;
            fillBand(x, down, upper);
        }
        if (refused) {
            std::vector<PLFLT> lower = up;
            for (std::size_t i = 0; i < n; ++i) up[i] += bars[i].refused / bars[i].days;
            plcol0(REFUSED);
            fillBand(x, lower, up);
        }

        // Drawn after the fills, which would otherwise cover the frame and the zero line.
        plcol0(AXES);
        plwidth(1);
        plbox("bcnst", 0, 0, "bcnstv", 0, 0);
        const PLFLT zeroX[2] = {0, right}, zeroY[2] = {0, 0};
        plline(2, zeroX, zeroY);
        char axis[64];
        if (daysPerBar == 1) {
            std::snprintf(axis, sizeof axis, "day (one bar a day)");
        } else {
            std::snprintf(axis, sizeof axis, "day (one bar every %d days, their mean)", daysPerBar);
        }
        char title[Station::NAME_SIZE + 96];
        std::snprintf(title, sizeof title,
                      "%s of %s: produced (up), consumed (down), refused; seed %u",
                      RESOURCES[resource].csvKey, stationName, seed);
        pllab(axis, "kg per day", title);
        if (n == 0) {
            // A run of no hours has no day to draw: say so on the empty frame.
            plptex(right / 2, (top - bottom) / 2, 1, 0, 0.5, "no hours run: no day to draw");
            return;
        }

        // Legend: the sources, then the refused kg, each only when the chart shows it.
        const int entries = static_cast<int>(shown.size()) + (refused ? 1 : 0);
        if (entries == 0) {
            return;
        }
        // Box colours start as REFUSED, so the loop below sets just the sources' and a last
        // refused entry is already right.
        std::vector<PLINT> options(entries, PL_LEGEND_COLOR_BOX), boxColours(entries, REFUSED);
        std::vector<PLINT> boxPatterns(entries, 0), textColours(entries, AXES);
        // pllegend also takes arrays for lines and symbols, which colour boxes don't use.
        std::vector<PLINT> unused(entries, 0);
        std::vector<PLFLT> boxScales(entries, 0.8), boxWidths(entries, 0), unusedWidths(entries, 0);
        std::vector<PLCHAR_VECTOR> texts(entries), symbols(entries, "");
        for (std::size_t k = 0; k < shown.size(); ++k) {
            boxColours[k] = FIRST_SOURCE + static_cast<int>(k % StockChart::LINE_COLOURS);
            texts[k] = sources.name(shown[k]).c_str();
        }
        if (refused) texts[shown.size()] = "refused (no room)";
        PLFLT legendWidth = 0, legendHeight = 0;
        pllegend(&legendWidth, &legendHeight, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
                 PL_POSITION_RIGHT | PL_POSITION_OUTSIDE, 0.02, 0.0, 0.05, BACKGROUND, AXES, 1, 0,
                 0, entries, options.data(), 1.0, LEGEND_TEXT_SCALE, 2.0, 0.0, textColours.data(),
                 texts.data(), boxColours.data(), boxPatterns.data(), boxScales.data(),
                 boxWidths.data(), unused.data(), unused.data(), unusedWidths.data(), unused.data(),
                 unusedWidths.data(), unused.data(), symbols.data());
    };
    return chart_png::draw(page, paint, file, error);
}
