// Must not compile: the platform layer cannot see the core.
#include "core/setup/config.h"
