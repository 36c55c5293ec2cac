// The folder action as far as this build goes: the option is known and its folder is checked, but the
// run itself is not included. The folder command replaces this file with its own folder_action().

#include <ostream>

#include "cli/actions.h"

namespace mcd::cli {

Action folder_action() {
    Action action;
    action.option = "--folder";
    action.value_name = "ORDNER";
    action.help = "Alle EXE-Dateien des Ordners und seiner echten Unterordner rekursiv prüfen.";
    action.kind = ArgumentKind::folder;
    action.accepts_allow_upload = true;
    action.run = [](ActionContext& context) {
        context.err() << "Ordnerläufe sind in diesem Build nicht enthalten." << std::endl;
        return 2;
    };
    return action;
}

}  // namespace mcd::cli
