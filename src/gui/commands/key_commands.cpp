#include "gui/commands/key_commands.h"

#include "core/budget/service_quota.h"
#include "core/service/vt_client.h"
#include "gui/commands/command_context.h"
#include "gui/dialogs/api_key_dialog.h"
#include "gui/dialogs/author_dialog.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/release_gate_dialog.h"
#include "gui/state/api_key.h"
#include "gui/state/work_controller.h"

namespace mcd::gui {

void KeyCommands::open_key_dialog() {
    CommandContext& context = context_;
    auto* dialog = new ApiKeyDialog(
        context.parent(),
        ApiKeyDialogContext{context.dialogs, [&context] { return context.work.busy(); }, reload_key_,
                            [&context](const std::string& line) { context.add_activity(line); },
                            [this](const std::string& key, std::function<void(const core::KeyCheck&)> done) {
                                return check_key(key, std::move(done));
                            }});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void KeyCommands::offer_key_if_missing() {
    if (api_key_usable(context_.state)) {
        return;
    }
    if (context_.dialogs.ask_yes_no("API-Schlüssel fehlt", key_offer_text(context_.state), true,
                                    context_.parent())) {
        open_key_dialog();
    }
}

void KeyCommands::open_author_settings() {
    auto* dialog = new AuthorDialog(context_.parent(), context_.settings, context_.settings_store,
                                    context_.dialogs, false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void KeyCommands::open_release_settings() {
    auto* dialog = new ReleaseGateDialog(context_.parent(), context_.settings, context_.settings_store,
                                         context_.dialogs);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

bool KeyCommands::check_key(const std::string& key, std::function<void(const core::KeyCheck&)> done) {
    if (context_.work.busy()) {
        return false;
    }
    std::shared_ptr<core::VirusTotalClient> client = client_for_(key);
    if (!client) {
        context_.dialogs.information("API-Schlüssel",
                                     "Es gibt keinen Schlüssel zum Testen: bitte einen Schlüssel in das Feld "
                                     "einfügen oder speichern.",
                                     context_.parent());
        return false;
    }
    CommandContext& context = context_;
    context_.work.start_worker(
        "API-Schlüssel wird mit einer Anfrage geprüft",
        [client](std::stop_token stop) { return core::check_api_key_with_quota(*client, stop); },
        [&context, done = std::move(done)](const core::KeyCheck& result) {
            context.state.run_status = result.outcome == core::KeyCheckOutcome::accepted
                                           ? "API-Schlüssel angenommen"
                                           : "API-Schlüssel nicht bestätigt";
            // One line, so that the status bar begins with the verdict on the key.
            std::string line = result.message;
            for (const std::string& detail : result.details) {
                line += ' ';
                line += detail;
                if (!line.ends_with('.')) {
                    line += ';';
                }
            }
            context.add_activity(line);
            context.navigation.refresh_views();
            done(result);
        });
    return true;
}

}  // namespace mcd::gui
