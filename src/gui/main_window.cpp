#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "core/setup/config.h"
#include "core/setup/install_identity.h"
#include "core/support/clock.h"
#include "core/support/logging.h"
#include "core/support/text.h"
#include "gui/commands/file_commands.h"
#include "gui/commands/info_commands.h"
#include "gui/commands/scan_commands.h"
#include "gui/dialogs/dialogs.h"
#include "gui/drop_handler.h"
#include "gui/main_window_crash.h"
#include "gui/state/api_key.h"
#include "gui/style/styles.h"
#include "gui/text.h"
#include "gui/views/base_view.h"
#include "gui/widgets/scrollable_view.h"
#include "gui/widgets/sortable_table.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

constexpr int WINDOW_WIDTH = 1424;
constexpr int WINDOW_HEIGHT = 965;

struct ViewText {
    const char* key;
    const char* status;
};
constexpr ViewText VIEW_TEXTS[] = {
    {"assistant", "Ansicht: Assistent"},     {"workbench", "Ansicht: Ergebnisse"},
    {"case", "Ansicht: Meldungen"},          {"automation", "Ansicht: Automatik"},
    {"folder", "Ansicht: Scannen – Ordner"}, {"website", "Ansicht: Webseiten-Scan"},
};

fs::path working_folder() {
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    const fs::path resolved = fs::canonical(current, ec);
    return ec ? current : resolved;
}

// The window that receives exceptions caught at the boundaries; the newest one, while it lives.
MainWindow* crash_window = nullptr;

bool windowed_for_tests() {
    const char* value = std::getenv("MCD_QA_WINDOWED");
    return value != nullptr && std::string(value) == "1";
}

}  // namespace

const std::vector<std::string>& MainWindow::view_keys() {
    static const std::vector<std::string> keys = {"assistant",  "workbench", "case",
                                                  "automation", "folder",    "website"};
    return keys;
}

MainWindow::MainWindow(MainWindowOptions options)
    : app_workdir_(working_folder()), dialogs_(options.dialogs), settings_store_(options.settings_path) {
    if (dialogs_ == nullptr) {
        throw std::invalid_argument("MainWindow braucht eine Dialogschnittstelle.");
    }
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(qs(fmt::format("{} {}", core::APP_NAME, core::APP_VERSION)));
    setGeometry(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
    move(0, 0);
    setMinimumSize(1080, 720);
    if (!windowed_for_tests()) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    set_crash_handler([](std::exception_ptr error) {
        if (crash_window != nullptr) {
            crash_window->on_crash(error);
        }
    });
    support::log_info(fmt::format("MainWindow initialisiert | Version={} | Fenster={}x{}", core::APP_VERSION,
                                  width(), height()));
    load_icons(options.resource_folder);

    work_ = std::make_unique<WorkController>(
        state_, *this, options.clock != nullptr ? *options.clock : support::real_clock());
    file_commands_ = std::make_unique<FileCommands>(*this);
    scan_commands_ = std::make_unique<ScanCommands>(*this);
    info_commands_ = std::make_unique<InfoCommands>(*this);

    settings_ = settings_store_.load();
    full_auto_upload_enabled_ = settings_.automatic_upload_own_files;
    windows_upload_enabled_ = settings_.automatic_upload_windows_files;
    try {
        core::InstallationIdentity(options.identity_path).get_or_create();
    } catch (const std::exception& error) {
        support::log_warning(
            fmt::format("Installations-ID konnte nicht initialisiert werden: {}", error.what()));
    }
    client_ = load_api_key(state_, *work_, options.client_options);
    scan_commands_->load_last_folder();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralArea"));
    auto* stack = new QVBoxLayout(central);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    build_menus();
    build_navigation(central);
    build_content(central);
    build_status_bar(central);
    setCentralWidget(central);

    new DropHandler(*this);
    const std::string restored = scan_commands_->restore_saved_reports();
    switch_view(restored.empty() ? "assistant" : restored);

    pump_timer_.setInterval(PUMP_INTERVAL);
    connect(&pump_timer_, &QTimer::timeout, this, guarded([this] { work_->tick(); }, "der Ereignispumpe"));
    // The first tick comes one interval after construction.
    pump_timer_.start();
    crash_window = this;  // only a window that was built completely takes the crash path
}

MainWindow::~MainWindow() {
    if (crash_window == this) {
        crash_window = nullptr;
    }
    shut_down();
}

void MainWindow::load_icons(const fs::path& resource_folder) {
    const auto resource = [&resource_folder](const char* name) {
        return resource_folder.empty() ? core::resource_path(name) : resource_folder / name;
    };
    const fs::path logo_path = resource("logo-256.png");
    QImage logo(qs(support::path_to_utf8(logo_path)));
    if (logo.isNull()) {
        throw std::runtime_error("Logo konnte nicht geladen werden: " + support::path_to_utf8(logo_path));
    }
    logo = logo.convertToFormat(QImage::Format_RGBA8888);
    logo_image_ = QPixmap::fromImage(logo.scaled(96, 96, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    window_icon_ = QPixmap::fromImage(logo.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QIcon icon(window_icon_);
#ifdef _WIN32
    const QIcon ico(qs(support::path_to_utf8(resource("MerliconDesk.ico"))));
    if (!ico.isNull()) {
        icon = ico;
    }
#endif
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

BaseView* MainWindow::view(const std::string& key) const {
    for (const auto& [view_key, view] : views_) {
        if (view_key == key) {
            return view;
        }
    }
    return nullptr;
}

QPushButton* MainWindow::nav_button(const std::string& key) const {
    for (const auto& [button_key, button] : nav_buttons_) {
        if (button_key == key) {
            return button;
        }
    }
    return nullptr;
}

void MainWindow::switch_view(const std::string& key) {
    BaseView* shown = view(key);
    if (shown == nullptr) {
        return;
    }
    current_view_ = key;
    scroll_->scroll_to_origin();
    for (const auto& [view_key, view] : views_) {
        view->setVisible(view_key == key);
    }
    shown->refresh(state_);
    if (SortableTable* table = shown->table()) {
        table->ensure_initial_optimization();
    }
    for (const auto& [button_key, button] : nav_buttons_) {
        set_style(button, button_key == key ? Style::NavSelected : Style::Nav);
    }
    for (const ViewText& text : VIEW_TEXTS) {
        if (key == text.key) {
            status_text_->setText(QString::fromUtf8(text.status));
        }
    }
    refresh_views();
}

void MainWindow::refresh_views() {
    if (BaseView* shown = view(current_view_)) {
        shown->refresh(state_);
    }
    api_status_text_->setText(qs(state_.api_status));
    nav_status_->setText(qs(state_.run_status));
    if (current_view_ == "folder") {
        nav_flow_->setText(QStringLiteral("EXE suchen → SHA-256 deduplizieren → Berichte → Ergebnisse"));
        nav_policy_->setText(QStringLiteral("Ordner-Uploads nach Sammelbestätigung; keine Verknüpfungen."));
    } else if (current_view_ == "website") {
        nav_flow_->setText(QStringLiteral("URL-Unterbaum prüfen → EXE-Links → Berichte → Upload"));
        nav_policy_->setText(QStringLiteral(
            "Webseiten-Scan bleibt innerhalb der eingetragenen Start-URL; Uploads für unbekannte "
            "Dateien nur nach Sammelbestätigung."));
    } else {
        nav_flow_->setText(QStringLiteral("Hash prüfen → Neuanalyse → Warten → Ergebnis aktualisieren"));
        nav_policy_->setText(
            full_auto_upload_enabled_
                ? QStringLiteral(
                      "Vollautomatik für unbekannte eigene Dateien aktiv; Hersteller-Versand bleibt "
                      "manuell.")
                : QStringLiteral("Unbekannte Uploads nach Rückfrage; Hersteller-Versand bleibt manuell."));
    }
}

void MainWindow::refresh_record_view(RecordView which) {
    const std::string key = which == RecordView::folder ? "folder" : "website";
    if (current_view_ == key) {
        view(key)->refresh(state_);
    }
}

void MainWindow::show_status(const std::string& text) {
    if (status_text_ != nullptr) {
        status_text_->setText(qs(text));
    }
}

void MainWindow::show_error(const std::string& title, const std::string& text) {
    dialogs_->error(title, text, this);
}

void MainWindow::release_run_controls() {
    set_run_controls(false, false);
    scan_commands_->run_ended();
}

void MainWindow::set_run_controls(bool folder_running, bool website_running) {
    folder_run_action_->setEnabled(!folder_running);
    website_run_action_->setEnabled(!website_running);
}

void MainWindow::take_dropped_file(const std::filesystem::path& path) {
    file_commands_->take_file(path);
}

void MainWindow::add_activity(const std::string& message) {
    work_->add_activity(message);
}

void MainWindow::close_window() {
    close();  // closeEvent does the work, for "Beenden" and the window's close button alike
}

void MainWindow::closeEvent(QCloseEvent* event) {
    shut_down();
    event->accept();
}

void MainWindow::shut_down() {
    if (shut_down_) {
        return;
    }
    shut_down_ = true;
    support::log_info("GUI wird beendet.");
    closing_ = true;
    pump_timer_.stop();
    worker_ended_ = work_->close(client_.get());
    if (!worker_ended_) {
        support::log_warning(
            "Hintergrundauftrag endete nicht rechtzeitig; das Programm beendet sich ohne ihn.");
    }
}

void MainWindow::on_crash(std::exception_ptr /*error*/) {
    if (closing_) {
        return;  // already closing: the exception was logged, nothing more to show
    }
    closing_ = true;
    pump_timer_.stop();
    dialogs_->error(std::string(core::APP_NAME), CRASH_MESSAGE, this);
    close_window();
}

void MainWindow::sync_upload_menu_checks() {
    full_auto_action_->setChecked(full_auto_upload_enabled_);
    windows_upload_action_->setChecked(windows_upload_enabled_);
}

// The operations the views call go to the command groups.
void MainWindow::choose_file() {
    file_commands_->choose_file();
}
void MainWindow::start_automatic(std::optional<bool> allow_upload, bool trusted_mode) {
    file_commands_->start_automatic(allow_upload, trusted_mode);
}
bool MainWindow::set_full_auto_upload(bool enabled) {
    return file_commands_->set_full_auto_upload(enabled);
}
void MainWindow::cancel_automatic() {
    work_->cancel();
}
void MainWindow::prepare_reports() {
    file_commands_->prepare_reports();
}
void MainWindow::open_report() {
    file_commands_->open_report();
}
void MainWindow::open_vendor_form(const std::optional<RowMap>& row) {
    file_commands_->open_vendor_form(row);
}
void MainWindow::copy_vendor_text(const std::optional<RowMap>& row) {
    file_commands_->copy_vendor_text(row);
}
void MainWindow::create_vendor_email_draft(const std::optional<RowMap>& row) {
    file_commands_->create_vendor_email_draft(row);
}
void MainWindow::show_row_details(const RowMap& row) {
    file_commands_->show_row_details(row);
}
void MainWindow::choose_folder() {
    scan_commands_->choose_folder();
}
void MainWindow::select_recent_folder(const std::string& value) {
    scan_commands_->select_recent_folder(value);
}
std::vector<std::string> MainWindow::recent_folders() {
    return scan_commands_->recent_folders();
}
void MainWindow::start_folder_run(bool upload_unknown) {
    scan_commands_->start_folder_run(upload_unknown);
}
void MainWindow::start_windows_scan() {
    scan_commands_->start_windows_scan();
}
void MainWindow::show_folder_result(const RowMap& row) {
    scan_commands_->show_folder_result(row);
}
void MainWindow::open_folder_run_data() {
    scan_commands_->open_folder_run_data();
}
void MainWindow::open_upload_review(const std::string& source, const std::string& website_url) {
    scan_commands_->open_upload_review(source, website_url);
}
void MainWindow::start_website_scan(bool upload_unknown, const std::optional<std::string>& base_url) {
    scan_commands_->start_website_scan(upload_unknown, base_url);
}
void MainWindow::show_website_result(const RowMap& row) {
    scan_commands_->show_website_result(row);
}
void MainWindow::open_website_run_data() {
    scan_commands_->open_website_run_data();
}

}  // namespace mcd::gui
