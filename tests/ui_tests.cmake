# Tests of the module panel and the dialogs.
