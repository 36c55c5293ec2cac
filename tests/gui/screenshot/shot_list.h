#pragma once

#include <vector>

#include "screenshot/shot_session.h"

namespace mcd::gui::testing {

// A shot function renders one situation of the window into PNG files. It gets a session of its own (a
// fresh window over a fresh data folder, its own stand-in) at each size in turn, so it sets up what it
// shows itself: real runs against the stand-in, real dialogs.
using ShotFunction = void (*)(ShotSession& session);

struct Shot {
    const char* name;  // what `mcd_gui_screenshot OUT REPORT NAME…` selects
    ShotFunction run;
};

// Every shot, in the order they run. A new shot is a function (in a file of its own, or beside its
// relatives) declared below and one line in the list in shot_list.cpp.
const std::vector<Shot>& all_shots();

void shoot_start_views(ShotSession& session);         // window_shots.cpp
void shoot_menus_and_dialogs(ShotSession& session);   // window_shots.cpp
void shoot_folder_run(ShotSession& session);          // folder_run_shots.cpp
void shoot_folder_run_stopped(ShotSession& session);  // folder_run_shots.cpp
void shoot_website_scan(ShotSession& session);        // website_shots.cpp
void shoot_single_file(ShotSession& session);         // single_file_shots.cpp
void shoot_styles(ShotSession& session);              // style_shots.cpp
void shoot_tracking(ShotSession& session);            // tracking_shots.cpp

}  // namespace mcd::gui::testing
