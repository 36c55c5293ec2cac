// Must not compile: the command line cannot see the window.
#include "gui/text.h"
