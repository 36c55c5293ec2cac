#include "gui/commands/folder_run_steps.h"

#include <utility>

#include "core/folder_workflow/run_store.h"
#include "gui/commands/command_context.h"
#include "gui/dialogs/dialogs.h"
#include "gui/state/work_controller.h"

namespace mcd::gui {

namespace {

constexpr const char* RESUME_CHOICES =
    "\n\nJa: an der gespeicherten Stelle fortsetzen\nNein: neuen Lauf beginnen (der alte Lauf bleibt im "
    "Verlauf)"
    "\nAbbrechen: nichts starten";

}  // namespace

std::optional<bool> ask_resume(CommandContext& context, const core::FolderRunStore& store,
                               const std::filesystem::path& folder, const std::string& title,
                               const std::string& intro) {
    if (!store.has_incomplete_run(folder)) {
        return true;
    }
    const Answer answer = context.dialogs.ask_yes_no_cancel(title, intro + RESUME_CHOICES);
    if (answer == Answer::Cancel) {
        return std::nullopt;
    }
    return answer == Answer::Yes;
}

void show_folder_run_starting(CommandContext& context, const char* preparing, const char* run_kind) {
    AppState& state = context.state;
    context.work.pump().clear_folder_records();
    state.folder_summary = preparing;
    context.navigation.set_folder_running(true, std::string(run_kind));
    context.navigation.switch_view("folder");
}

void take_folder_run_result(CommandContext& context, core::FolderRunResult& result, std::string summary,
                            const char* run_status) {
    AppState& state = context.state;
    context.work.pump().replace_folder_records(std::move(result.records));
    state.folder_summary = std::move(summary);
    state.folder_state_path = result.state_path;
    state.run_status = run_status;
    state.progress = 100;
}

}  // namespace mcd::gui
