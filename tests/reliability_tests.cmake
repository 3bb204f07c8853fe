# Reliability: random play in-process (unit, so that it runs under the
# sanitizers too) and on the real game under Xvfb (e2e).

# The station, the panel and the dialogs as the game links them, with the
# checks of the base's invariants.
marsbase_test(random_play_test unit random_play_test.cpp
    LIBS marsbase_invariants "$<LINK_GROUP:RESCAN,marsbase_ui,marsbase_core>")
