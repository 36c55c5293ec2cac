#include "screenshot/shot_list.h"

namespace mcd::gui::testing {

const std::vector<Shot>& all_shots() {
    static const std::vector<Shot> shots = {
        {"start", shoot_start_views},     {"dialogs", shoot_menus_and_dialogs},
        {"folder-run", shoot_folder_run}, {"folder-stopped", shoot_folder_run_stopped},
        {"website", shoot_website_scan},  {"single-file", shoot_single_file},
        {"styles", shoot_styles},         {"tracking", shoot_tracking},
    };
    return shots;
}

}  // namespace mcd::gui::testing
