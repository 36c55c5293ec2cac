// Must not compile: the row builders cannot see the window's state.
#include "gui/state/app_state.h"
