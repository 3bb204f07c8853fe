#include "ui/module_panel.h"

#include <allegro.h>

std::unique_ptr<ModulePanel> thePanel;

ModulePanel::ModulePanel(int, int, int, int) {}
ModulePanel::~ModulePanel() = default;
const char* ModulePanel::failure() const { return nullptr; }
void ModulePanel::draw(BITMAP*) {}
void ModulePanel::onWheel(int) {}
void ModulePanel::onClick() {}
