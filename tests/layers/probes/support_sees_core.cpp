// Must not compile: the support layer cannot see the rest of the core.
#include "core/service/models.h"
