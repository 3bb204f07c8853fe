#include "sim/station.h"

#include <cstdio>

#include "modules/ledger_source.h"
#include "modules/module_tree.h"
#include "sim/ledger.h"
#include "sim/station_rates.h"

Station::Station(double latitude, double longitude)
    : latitude(latitude), longitude(longitude), name{}, initialCrew(station_rates::INITIAL_CREW) {
    std::snprintf(name, sizeof name, "%s", station_rates::STATION_NAME);
    for (int i = 0; i < initialCrew; ++i) {
        crew.push_back(std::make_unique<Colonist>(*this));
    }
    // Last: the storage module raises the store's capacity as it is built.
    layoutComplete = buildInitialLayout();
}

bool Station::buildInitialLayout() {
    rootModule = std::make_unique<Module>(*this, nullptr, OPS_CENTER);
    Module& root = *rootModule;
    root.buildInSlot(0, LANDING_PAD);
    root.buildInSlot(1, HABITAT);
    Module* habitat = root.child(1);
    if (habitat == nullptr) return false;
    habitat->buildInSlot(0, HYDROPONIC_FARM);
    habitat->buildInSlot(1, WASTE_RECYCLER);
    root.buildInSlot(2, AIR_PROCESSOR);
    Module* airProcessor = root.child(2);
    if (airProcessor == nullptr) return false;
    airProcessor->buildInSlot(0, CHEMICAL_PLANT);
    airProcessor->buildInSlot(1, CHEMICAL_PLANT);
    root.buildInSlot(3, STORAGE);
    return root.child(0) != nullptr && habitat->child(0) != nullptr &&
           habitat->child(1) != nullptr && airProcessor->child(0) != nullptr &&
           airProcessor->child(1) != nullptr && root.child(3) != nullptr;
}

void Station::tick(int hour) {
    if (hour % station_rates::HOURS_PER_DAY == 0) {
        store.rollDailyFlows();
    }
    // With a ledger attached (the simulator's --ledger), each colonist's and
    // module's calls of the store are put down to their source; the game has none.
    Ledger* const ledger = store.attachedLedger();
    if (ledger) ledger->setSource(LEDGER_COLONISTS);
    // A colonist who dies leaves the crew at once; the next one moves up.
    for (auto it = crew.begin(); it != crew.end();) {
        (*it)->tick();
        if ((*it)->alive) {
            ++it;
        } else {
            it = crew.erase(it);
        }
    }
    if (ledger) {
        forEachInRowOrder(*rootModule, 0, [ledger](Module& each, int /*depth*/) {
            ledger->setSource(ledgerSource(each));
            each.tick();
        });
    } else {
        tickModuleTree(*rootModule);
    }
}

void Station::tickModuleTree(Module& module) {
    forEachInRowOrder(module, 0, [](Module& each, int /*depth*/) { each.tick(); });
}
