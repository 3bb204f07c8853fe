# Tests of the main screen and of the real game under Xvfb.
