// Must compile: the command line sees its own headers and those of the layers below it.
#include "cli/actions.h"
#include "core/service/models.h"
#include "core/support/text.h"
#include "platform/console.h"
