#include "gui/state/app_state.h"

#include <gtest/gtest.h>

namespace mcd::gui {
namespace {

TEST(AppState, DerivedTextsFollowTheFileAndTheReport) {
    AppState state;
    EXPECT_EQ(state.file_name(), "Noch keine Datei ausgewählt");
    EXPECT_EQ(state.report_summary(), "Noch kein VirusTotal-Bericht geladen");
}

}  // namespace
}  // namespace mcd::gui
