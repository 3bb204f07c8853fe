# Tests of the module panel and the dialogs: Allegro without a display, on
# memory bitmaps.
marsbase_test(module_panel_test unit module_panel_test.cpp LIBS marsbase_ui)
marsbase_test(module_dialogs_test unit module_dialogs_test.cpp LIBS marsbase_ui)
marsbase_test(build_dialog_test unit build_dialog_test.cpp LIBS marsbase_ui)
