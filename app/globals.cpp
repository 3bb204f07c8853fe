/*
 * Defines the game's shared state, null or zero until start-up; destroying the unique_ptrs needs
 * both complete classes here.
 */
#include "app/globals.h"

#include "sim/station.h"
#include "ui/module_panel.h"

int hourCount = 0;
std::atomic<bool> tickFlag{false};
std::atomic<bool> quitFlag{false};
BITMAP* mapBitmap = nullptr;
BITMAP* backBuffer = nullptr;
std::unique_ptr<Station> theStation;
std::unique_ptr<ModulePanel> thePanel;
