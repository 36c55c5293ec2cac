#include "gui/commands/report_commands.h"

#include <QApplication>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "core/setup/config.h"
#include "core/support/logging.h"
#include "core/support/text.h"
#include "core/tracking/report_tracker.h"
#include "core/vendor/contacts.h"
#include "gui/commands/command_context.h"
#include "gui/commands/current_file.h"
#include "gui/commands/user_file_error.h"
#include "gui/dialogs/author_dialog.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/mail_details_dialog.h"
#include "gui/dialogs/row_details_dialog.h"
#include "gui/state/work_controller.h"
#include "gui/text.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

constexpr const char* APP_TITLE = "Merlicon-Desk";

bool is_sha256(const std::string& value) {
    return value.size() == 64 &&
           std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// True for an https address on the report site whose path lies below the report base's path.
bool below_report_base(const std::string& address) {
    const QUrl url(qs(address), QUrl::StrictMode);
    const QUrl base(qs(core::vt_report_base()));
    if (!url.isValid() || url.scheme() != QStringLiteral("https") ||
        base.scheme() != QStringLiteral("https")) {
        return false;
    }
    if (url.host().compare(base.host(), Qt::CaseInsensitive) != 0 || url.port(443) != base.port(443) ||
        !url.userInfo().isEmpty()) {
        return false;
    }
    QString prefix = base.path();
    if (!prefix.endsWith(QLatin1Char('/'))) {
        prefix += QLatin1Char('/');
    }
    const QString path = url.path(QUrl::FullyDecoded);
    return path.startsWith(prefix) && path.size() > prefix.size() && !path.contains(QStringLiteral(".."));
}

}  // namespace

std::string safe_report_address(const std::string& stored, const std::string& sha256) {
    if (!stored.empty() && below_report_base(stored)) {
        return stored;
    }
    if (!is_sha256(sha256)) {
        return {};
    }
    std::string base = core::vt_report_base();
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + "/" + support::to_lower_ascii(sha256);
}

ReportCommands::ReportCommands(CommandContext& context)
    : context_(context),
      ask_mail_details_(
          [&context](const core::LocalFileInfo& local_file, const core::EngineResult& detection) {
              return ask_mail_details(context.parent(), &local_file, detection, context.settings.product_name,
                                      context.settings.product_download_url);
          }),
      ask_author_([&context] {
          AuthorDialog dialog(context.parent(), context.settings, context.settings_store, context.dialogs,
                              true);
          return dialog.exec() == QDialog::Accepted;
      }) {}

core::ReportAuthor ReportCommands::author() const {
    const core::AppSettings& settings = context_.settings;
    return {settings.author_name, settings.author_company, settings.author_email};
}

const std::string& ReportCommands::product_name() const {
    return context_.settings.product_name;
}

bool ReportCommands::ensure_author() {
    return !author().is_blank() || ask_author_();
}

void ReportCommands::prepare_reports() {
    const AppState& state = context_.state;
    if (!state.local_file || !state.report) {
        context_.dialogs.information(APP_TITLE,
                                     "Bitte zuerst eine Datei mit abgeschlossenem VirusTotal-Bericht öffnen "
                                     "(Doppelklick im Ordnerlauf oder Datei auswählen).",
                                     context_.parent());
        return;
    }
    const core::LocalFileInfo local = named_for_texts(state, *state.local_file);
    const std::vector<core::EngineResult> detections = state.report->detections();
    if (!detections.empty() && !ensure_author()) {
        return;
    }
    std::vector<fs::path> written;
    if (!run_file_action(context_.dialogs, "Meldetexte nicht gespeichert", context_.parent(), [&] {
            written = core::write_prepared_reports(local, detections, product_name(), author());
        })) {
        return;
    }
    context_.add_activity(fmt::format("{} Meldetexte lokal vorbereitet.", written.size()));
    context_.navigation.refresh_views();
    if (written.empty()) {
        context_.dialogs.information("Keine Funde", "Im aktuellen Bericht gibt es keine Herstellerfunde.",
                                     context_.parent());
        return;
    }
    context_.dialogs.information(
        "Meldungen vorbereitet",
        fmt::format("{} Texte wurden lokal vorbereitet.\n\nOrdner:\n{}\n\nEs wurde nichts an Hersteller "
                    "versendet.",
                    written.size(), support::path_to_utf8(written.front().parent_path())),
        context_.parent());
}

std::optional<core::EngineResult> ReportCommands::detection_for_row(const std::optional<RowMap>& row) const {
    const auto& report = context_.state.report;
    if (!report) {
        return std::nullopt;
    }
    std::string engine;
    if (row) {
        if (const auto found = row->find("engine"); found != row->end()) {
            engine = found->second;
        }
    }
    if (engine.empty()) {
        for (const core::EngineResult& result : report->engines) {
            if (result.is_detection()) {
                return result;
            }
        }
        return std::nullopt;
    }
    for (const core::EngineResult& result : report->engines) {
        if (result.engine == engine) {
            return result;
        }
    }
    return std::nullopt;
}

bool ReportCommands::copy_text_for(const std::optional<core::EngineResult>& detection) {
    const auto& local = context_.state.local_file;
    if (!detection || !local) {
        context_.dialogs.information(APP_TITLE, NO_DETECTION_MESSAGE, context_.parent());
        return false;
    }
    if (!ensure_author()) {
        return false;
    }
    context_.dialogs.set_clipboard_text(
        core::prepared_text(named_for_texts(context_.state, *local), *detection, product_name(), author()));
    try {
        // A text on the clipboard is a prepared report as much as a written one.
        context_.tracker->mark_prepared(*local, *detection);
    } catch (const std::exception& error) {
        support::log_warning(std::string("Vorbereitete Meldung nicht vermerkt: ") + error.what());
    }
    context_.add_activity("Meldetext für " + detection->engine + " kopiert.");
    context_.navigation.refresh_views();
    return true;
}

void ReportCommands::copy_vendor_text(const std::optional<RowMap>& row) {
    copy_text_for(detection_for_row(row));
}

void ReportCommands::create_vendor_email_draft(const std::optional<RowMap>& row) {
    // File and detection are taken now: the details dialog waits in an event loop of its own, during which
    // a finishing run may replace the current file.
    const std::optional<core::EngineResult> detection = detection_for_row(row);
    const std::optional<core::LocalFileInfo> local =
        context_.state.local_file ? std::optional(named_for_texts(context_.state, *context_.state.local_file))
                                  : std::nullopt;
    if (!detection || !local) {
        context_.dialogs.information(APP_TITLE, NO_DETECTION_MESSAGE, context_.parent());
        return;
    }
    if (!ensure_author()) {
        return;
    }
    const std::optional<core::MailDetails> details = ask_mail_details_(*local, *detection);
    if (!details) {
        return;
    }
    const core::ReportAuthor sender = author();
    fs::path draft;
    if (!run_file_action(context_.dialogs, "E-Mail-Entwurf nicht gespeichert", context_.parent(),
                         [&] { draft = core::write_email_draft(*local, *detection, *details, sender); })) {
        return;
    }
    const std::string opened = context_.dialogs.open_path(draft)
                                   ? "Der Entwurf wurde im zugeordneten Mailprogramm geöffnet."
                                   : "Der Entwurf konnte nicht automatisch geöffnet werden.";
    context_.add_activity("E-Mail-Entwurf für " + detection->engine + " erzeugt.");
    // A recipient that is no address was left out of the draft; the user hears which one.
    const std::string note = core::recipient_note(*details);
    context_.dialogs.information("E-Mail-Entwurf erzeugt",
                                 opened + "\n\nDatei:\n" + support::path_to_utf8(draft) +
                                     (note.empty() ? std::string() : "\n\n" + note) +
                                     "\n\nEmpfänger, Inhalt und Anhang bitte vor dem Versand prüfen. Die "
                                     "App hat nichts versendet.",
                                 context_.parent());
    context_.navigation.refresh_views();
}

void ReportCommands::open_vendor_form(const std::optional<RowMap>& row) {
    const std::optional<core::EngineResult> detection = detection_for_row(row);
    if (!detection) {
        context_.dialogs.information(APP_TITLE, NO_DETECTION_MESSAGE, context_.parent());
        return;
    }
    if (!copy_text_for(detection)) {
        return;
    }
    const core::VendorContact contact = core::contact_for(detection->engine);
    if (context_.dialogs.open_page(contact.url, "Die Kontaktseite für " + contact.display_name,
                                   context_.parent())) {
        context_.add_activity("Kontaktseite für " + contact.display_name + " geöffnet; kein Versand.");
    } else {
        context_.add_activity("Kontaktseite für " + contact.display_name +
                              " konnte nicht geöffnet werden: " + contact.url);
    }
    context_.navigation.refresh_views();
}

std::string ReportCommands::report_address() const {
    const AppState& state = context_.state;
    if (state.report) {
        const std::string sha = !state.report->sha256.empty() ? state.report->sha256
                                : state.local_file            ? state.local_file->sha256
                                                              : std::string();
        return safe_report_address(state.report->permalink, sha);
    }
    if (state.local_file) {
        return safe_report_address({}, state.local_file->sha256);
    }
    return {};
}

void ReportCommands::open_report() {
    const std::string address = report_address();
    if (address.empty()) {
        context_.dialogs.information(APP_TITLE, "Bitte zuerst eine Datei prüfen.", context_.parent());
        return;
    }
    context_.dialogs.open_page(address, "Der VirusTotal-Bericht", context_.parent());
}

QDialog* ReportCommands::show_row_details(const RowMap& row) {
    auto* dialog = new RowDetailsDialog(context_.parent(), row);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace mcd::gui
