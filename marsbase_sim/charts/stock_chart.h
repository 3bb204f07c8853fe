#ifndef MARSBASE_MARSBASE_SIM_CHARTS_STOCK_CHART_H
#define MARSBASE_MARSBASE_SIM_CHARTS_STOCK_CHART_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "marsbase_sim/run/run_hours.h"
#include "sim/resource_store.h"
#include "sim/station.h"

// The balance chart: chosen stocks over the run's days, and the store's total
// and capacity in a panel of their own above them, with a mark at each
// colonist death, drawn with PLplot into a PNG file.
// Long runs are sampled at a fixed stride so that memory and drawing time stay
// bounded; every hour is still simulated.
class StockChart : public RunObserver {
  public:
    static constexpr int WIDTH = 1280;  // pixels of the PNG
    static constexpr int HEIGHT = 800;
    static constexpr int MAX_POINTS = 5000;  // samples per line at most
    // The plot box, as fractions of the page; the legend sits right of it. With
    // both panels, the stocks' runs up to PANEL_SPLIT, the store's from there
    // and PANEL_GAP up.
    static constexpr double BOX_LEFT = 0.07, BOX_RIGHT = 0.77, BOX_BOTTOM = 0.09, BOX_TOP = 0.92;
    static constexpr double PANEL_SPLIT = 0.64, PANEL_GAP = 0.06;

    // Line colours, red/green/blue: one per chosen resource (reused in order
    // past the twelfth), then the total, the capacity and the death marks.
    static constexpr int LINE_COLOURS = 12;
    static const unsigned char lineColours[LINE_COLOURS][3];
    static const unsigned char totalColour[3];
    static const unsigned char capacityColour[3];
    static const unsigned char deathColour[3];

    // Reserves room for every sample of a run of `hours` hours.
    StockChart(const std::vector<ResourceId>& resources, bool showTotal, bool showCapacity,
               int hours);

    // Called with hour 0 and after every simulated hour; keeps the sampled ones
    // and the last one. Allocates nothing.
    void record(int hour, const Station& station);
    void recordDeath(int hour);

    // In a run: each death after its hour's tick, each hour at its end.
    bool endTick(Station& /*station*/, int hour, std::size_t died, double /*refused*/) override {
        for (std::size_t k = 0; k < died; ++k) recordDeath(hour);
        return true;
    }
    bool endHour(Station& station, int hour) override {
        record(hour, station);
        return true;
    }

    // Draws the chart of the station named `stationName` into `file` (not
    // owned). On failure returns false with a reason.
    bool write(std::FILE* file, const char* stationName, unsigned seed, std::string& error) const;

  private:
    // Everything on the page, which PLplot has begun.
    void draw(const char* stationName, unsigned seed) const;

    std::vector<ResourceId> resources;
    bool showTotal;
    bool showCapacity;
    int hours;
    int stride;
    std::vector<double> sampleHours;
    std::vector<std::vector<double>> stocks;  // one per chosen resource
    std::vector<double> totals;
    std::vector<double> capacities;
    std::vector<double> deathHours;  // one entry per death
};

#endif
