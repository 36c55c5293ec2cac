#include "gui/main_window.h"

#include <fmt/format.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include "core/setup/config.h"
#include "core/setup/install_identity.h"
#include "core/support/clock.h"
#include "core/support/logging.h"
#include "core/support/text.h"
#include "core/tracking/report_tracker.h"
#include "gui/commands/command_context.h"
#include "gui/commands/file_commands.h"
#include "gui/commands/folder_run_commands.h"
#include "gui/commands/info_commands.h"
#include "gui/commands/key_commands.h"
#include "gui/commands/pack_commands.h"
#include "gui/commands/report_commands.h"
#include "gui/commands/row_commands.h"
#include "gui/commands/run_summaries.h"
#include "gui/commands/saved_run_restore.h"
#include "gui/commands/tracking_commands.h"
#include "gui/commands/upload_review_commands.h"
#include "gui/commands/website_scan_commands.h"
#include "gui/commands/windows_run_commands.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/shortcuts_dialog.h"
#include "gui/drop_handler.h"
#include "gui/main_window_crash.h"
#include "gui/state/api_key.h"
#include "gui/style/styles.h"
#include "gui/text.h"
#include "gui/views/assistant_view.h"
#include "gui/views/automation_view.h"
#include "gui/views/base_view.h"
#include "gui/views/case_view.h"
#include "gui/views/folder_view.h"
#include "gui/views/split_memory.h"
#include "gui/views/tracking_pack_buttons.h"
#include "gui/views/tracking_view.h"
#include "gui/views/view_parts.h"
#include "gui/views/website_view.h"
#include "gui/views/workbench_view.h"
#include "gui/widgets/daily_budget_label.h"
#include "gui/widgets/scrollable_view.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/status_bar_frame.h"
#include "gui/widgets/tool_tip.h"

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
    {"assistant", "Ansicht: Assistent"},
    {"workbench", "Ansicht: Ergebnisse"},
    {"case", "Ansicht: Meldungen"},
    {"automation", "Ansicht: Automatik"},
    {"folder", "Ansicht: Scannen – Ordner"},
    {"website", "Ansicht: Webseiten-Scan"},
    {"tracking", "Ansicht: Meldungen verfolgen"},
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
    static const std::vector<std::string> keys = {"assistant", "workbench", "case",    "automation",
                                                  "folder",    "website",   "tracking"};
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
    context_ = std::make_unique<CommandContext>(state_, *dialogs_, settings_, settings_store_, *work_,
                                                client_, *this);
    file_commands_ = std::make_unique<FileCommands>(*context_);
    report_commands_ = std::make_unique<ReportCommands>(*context_);
    folder_runs_ = std::make_unique<FolderRunCommands>(*context_);
    windows_runs_ = std::make_unique<WindowsRunCommands>(*context_);
    website_scans_ = std::make_unique<WebsiteScanCommands>(*context_);
    upload_review_ =
        std::make_unique<UploadReviewCommands>(*context_, *folder_runs_, *windows_runs_, *website_scans_);
    restore_ = std::make_unique<SavedRunRestore>(*context_);
    tracking_ = std::make_unique<TrackingCommands>(*context_);
    packs_ = std::make_unique<PackCommands>(*context_);
    info_commands_ = std::make_unique<InfoCommands>(*context_, app_workdir_, images_.logo);
    key_commands_ = std::make_unique<KeyCommands>(
        *context_, [this] { reload_api_key(); },
        [this](const std::string& key) { return client_for_key(key); });

    settings_ = settings_store_.load();
    try {
        core::InstallationIdentity(options.identity_path).get_or_create();
    } catch (const std::exception& error) {
        support::log_warning(
            fmt::format("Installations-ID konnte nicht initialisiert werden: {}", error.what()));
    }
    client_options_ = options.client_options;
    if (!client_options_.on_report) {
        // Every answer the window's client gets goes into the followed reports the views show.
        client_options_.on_report = core::tracking_observer(context_->tracker);
    }
    client_ = load_api_key(state_, *work_, client_options_);
    folder_runs_->load_last_folder();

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
    build_keyboard();
    wire_tables();

    new DropHandler(*this, *context_, *folder_runs_, *file_commands_);
    if (FolderView* folder = folder_view()) {
        folder->set_on_recent_opening([this] { folder_runs_->check_recent_folders(); });
        keep_matrix_height(*folder->page(), settings_, settings_store_, "folder");
    }
    if (WebsiteView* website = website_view()) {
        keep_matrix_height(*website->page(), settings_, settings_store_, "website");
    }
    const std::string restored = restore_->restore_saved_reports();
    switch_view(restored.empty() ? "assistant" : restored);

    pump_timer_.setInterval(PUMP_INTERVAL);
    connect(&pump_timer_, &QTimer::timeout, this, guarded([this] { work_->tick(); }, "der Ereignispumpe"));
    // The first tick comes one interval after construction.
    pump_timer_.start();
    crash_window = this;  // only a window that was built completely takes the crash path
    if (options.offer_key_at_start && !api_key_usable(state_)) {
        // Once the window is on the screen, so the question has its window behind it.
        QTimer::singleShot(0, this, guarded([this] { key_commands_->offer_key_if_missing(); }, "dem Start"));
    }
}

void MainWindow::reload_api_key() {
    if (work_->busy()) {
        return;
    }
    if (client_) {
        client_->close();
    }
    client_ = load_api_key(state_, *work_, client_options_);
    refresh_views();
}

std::shared_ptr<core::VirusTotalClient> MainWindow::client_for_key(const std::string& key) const {
    if (key.empty()) {
        return client_;
    }
    core::VirusTotalClientOptions options = client_options_;
    options.min_interval_seconds = WINDOW_MIN_INTERVAL_SECONDS;
    options.progress = work_->api_progress_callback();
    return std::make_shared<core::VirusTotalClient>(key, std::move(options));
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
    images_.logo = QPixmap::fromImage(logo.scaled(96, 96, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    images_.icon = QPixmap::fromImage(logo.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QIcon icon(images_.icon);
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
    apply_view_mnemonics(key);
    if (SortableTable* table = shown->table()) {
        // Once the view that just became visible has been laid out: before that its table still has the
        // width of its last layout, and the columns would be fitted to that.
        QTimer::singleShot(0, table, [table] { table->ensure_initial_optimization(); });
    }
    for (const auto& [button_key, button] : nav_buttons_) {
        set_style(button, button_key == key ? Style::NavSelected : Style::Nav);
    }
    for (const ViewText& text : VIEW_TEXTS) {
        if (key == text.key) {
            status_bar_->set_activity_text(QString::fromUtf8(text.status));
        }
    }
    refresh_views();
}

void MainWindow::refresh_views() {
    if (BaseView* shown = view(current_view_)) {
        shown->refresh(state_);
    }
    show_key_status(api_status_text_, state_);
    // Besides its own second's timer: a job's last requests show with the job's last redraw.
    if (budget_text_ != nullptr) {
        budget_text_->refresh();
    }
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
            settings_.automatic_upload_own_files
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
    if (status_bar_ != nullptr) {
        status_bar_->set_activity_text(qs(text));
    }
}

void MainWindow::show_error(const std::string& title, const std::string& text) {
    dialogs_->error(title, text, this);
}

void MainWindow::release_run_controls() {
    set_folder_running(false);
    set_website_running(false);
    // A successful run replaces the summary right after this; a stopped or failed one keeps what it saved.
    mark_interrupted_runs(state_);
}

FolderView* MainWindow::folder_view() const {
    return dynamic_cast<FolderView*>(view("folder"));
}

WebsiteView* MainWindow::website_view() const {
    return dynamic_cast<WebsiteView*>(view("website"));
}

void MainWindow::set_folder_running(bool running, const std::optional<std::string>& run_kind) {
    if (FolderView* shown = folder_view()) {
        if (run_kind) {
            shown->set_run_kind(*run_kind);
        }
        shown->set_folder_running(running);
        apply_view_mnemonics("folder");  // the start button's text is new
    }
    folder_run_action_->setEnabled(!running);
    choose_folder_action_->setEnabled(!running);
}

void MainWindow::set_folder_run_kind(const std::string& run_kind) {
    if (FolderView* shown = folder_view()) {
        shown->set_run_kind(run_kind);
        apply_view_mnemonics("folder");
    }
}

void MainWindow::set_website_running(bool running) {
    if (WebsiteView* shown = website_view()) {
        shown->set_website_running(running);
        apply_view_mnemonics("website");
    }
    website_run_action_->setEnabled(!running);
}

void MainWindow::show_site_url(const std::string& url) {
    if (WebsiteView* shown = website_view()) {
        shown->set_site_url(url);
    }
}

void MainWindow::set_run_controls(bool folder_running, bool website_running) {
    folder_run_action_->setEnabled(!folder_running);
    website_run_action_->setEnabled(!website_running);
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
    // The windows the main window opened (run history, backup overview, reviews, texts) go with it; left
    // open they would keep the program running without its window.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() && child->isVisible()) {
            child->close();
        }
    }
    closing_ = true;
    pump_timer_.stop();
    if (layout_save_.isActive()) {
        save_table_layouts();  // a column change of the last second
    }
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
    full_auto_action_->setChecked(settings_.automatic_upload_own_files);
    windows_upload_action_->setChecked(settings_.automatic_upload_windows_files);
}

// The window's fixed parts: menu bar, navigation bar, content area and status bar.

void MainWindow::build_content(QWidget* parent) {
    scroll_ = new ScrollableView(parent);
    auto* cell = new QVBoxLayout(scroll_->content());
    cell->setContentsMargins(0, 0, 0, 0);
    const auto add_view = [&](const std::string& key, BaseView* view) {
        views_.emplace_back(key, view);
        cell->addWidget(view, 1);
        view->hide();
    };
    QWidget* inner = scroll_->content();
    add_view("assistant", new AssistantView(inner, images_, *file_commands_, *report_commands_));
    add_view("workbench", new WorkbenchView(inner, *file_commands_, *report_commands_));
    add_view("case", new CaseView(inner, *file_commands_, *report_commands_));
    add_view("automation", new AutomationView(inner, *file_commands_, *work_));
    add_view("folder", new FolderView(
                           inner, FolderViewActions{*folder_runs_, *windows_runs_, *upload_review_, *work_}));
    add_view("website", new WebsiteView(inner, *website_scans_, *upload_review_, *work_));
    auto* tracking_view = new TrackingView(inner, *tracking_);
    add_pack_buttons(*tracking_view, *packs_);
    add_view("tracking", tracking_view);
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(scroll_, 1);
}

void MainWindow::build_status_bar(QWidget* parent) {
    auto* bar = new StatusBarFrame(parent);
    status_bar_ = bar;
    status_text_ = bar->activity();
    QHBoxLayout* row = bar->row();
    row->addSpacing(12);
    // The working folder takes the free width and wraps at its separators rather than being cut.
    workdir_text_ = plain_label(
        QStringLiteral("Arbeitsverzeichnis: ") + breakable_path(qs(support::path_to_utf8(app_workdir_))), bar,
        "workdirText");
    set_style(workdir_text_, Style::Meta);
    workdir_text_->setWordWrap(true);
    new ToolTip(workdir_text_,
                QStringLiteral("Pfad, in dem die App gerade arbeitet.\n"
                               "Beim Start aus dem Quellbaum (Entwicklung): Ordner der Anwendung.\n"
                               "Bei EXE-Ausführung: Ordner der ausführbaren Datei.\n"
                               "Log- und Datenpfade hängen an dieser Basis."),
                250);
    row->addWidget(workdir_text_, 1);
    row->addSpacing(12 + 15);
    api_status_text_ = plain_label(qs(state_.api_status), bar, "apiStatusText");
    row->addWidget(api_status_text_);
    row->addSpacing(15);
    budget_text_ = new DailyBudgetLabel(
        bar, [this] { return client_.get(); }, work_->clock());
    row->addWidget(budget_text_);
    row->addSpacing(15);
    row->addWidget(plain_label(QStringLiteral("Nur lokale Verlaufsdaten"), bar, "historyNote"));
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(bar);
}

}  // namespace mcd::gui
