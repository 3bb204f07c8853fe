# Tests of the module panel and the dialogs: Allegro without a display, on
# memory bitmaps.

# The module dialogs in marsbase_ui define what marsbase_core's modules call:
# scan both until resolved.
set(MARSBASE_UI "$<LINK_GROUP:RESCAN,marsbase_ui,marsbase_core>")

marsbase_test(module_panel_test unit module_panel_test.cpp LIBS ${MARSBASE_UI})
marsbase_test(module_dialogs_test unit module_dialogs_test.cpp LIBS ${MARSBASE_UI})
marsbase_test(build_dialog_test unit build_dialog_test.cpp LIBS ${MARSBASE_UI})
