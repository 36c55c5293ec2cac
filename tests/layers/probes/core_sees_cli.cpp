// Must not compile: the core cannot see the command line.
#include "cli/actions.h"
