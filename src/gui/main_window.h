#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/service/vt_client.h"
#include "core/setup/settings.h"
#include "gui/commands/navigation.h"
#include "gui/state/app_state.h"
#include "gui/state/pump_host.h"
#include "gui/state/work_controller.h"
#include "gui/views/window_images.h"

class QAction;
class QKeySequence;
class QLabel;
class QMenu;
class QPushButton;

namespace mcd::support {
class Clock;
}

namespace mcd::gui {

class BaseView;
class DailyBudgetLabel;
class StatusBarFrame;
class CommandContext;
class Dialogs;
class FileCommands;
class FolderRunCommands;
class FolderView;
class InfoCommands;
class KeyCommands;
class ReportCommands;
class RowCommands;
class SavedRunRestore;
class PackCommands;
class TrackingCommands;
class ShortcutsDialog;
struct ShortcutEntry;
class ScrollableView;
class UploadReviewCommands;
class WebsiteScanCommands;
class WebsiteView;
class WindowsRunCommands;

// What the window is built with besides its defaults; tests point it at their own folders and the
// stand-in service.
struct MainWindowOptions {
    Dialogs* dialogs = nullptr;                    // required
    std::filesystem::path settings_path;           // empty: settings.json in the data folder
    std::filesystem::path identity_path;           // empty: installation-id.txt in the data folder
    core::VirusTotalClientOptions client_options;  // interval and progress are the window's own
    support::Clock* clock = nullptr;               // null: the real clock
    std::filesystem::path resource_folder;         // empty: the program's own assets folder
    // Asks at a start without a usable key whether to enter one (the program's own start does).
    bool offer_key_at_start = false;
};

// The program's one window: menus, navigation bar, the seven views in a scrollable area, the status bar,
// the 100 ms event pump and the crash path. It builds the command context once and one object per command
// family (gui/commands); menus, buttons and views call those directly.
class MainWindow : public QMainWindow, public PumpHost, public Navigation {
    Q_OBJECT

  public:
    // View keys, in creation order.
    static const std::vector<std::string>& view_keys();

    explicit MainWindow(MainWindowOptions options);
    ~MainWindow() override;

    // Ends the window: stops the pump, the job and the client, waits a bounded time for the worker.
    void close_window();
    // After closing: whether the worker ended in time (false: the process must end without destructors).
    bool worker_ended() const { return worker_ended_; }
    bool closing() const { return closing_; }

    // The folder and website run entries of "Datei" are disabled while such a run is active.
    void set_run_controls(bool folder_running, bool website_running);

    // What the window is built around; tests and screenshots reach the commands through here.
    AppState& state() { return state_; }
    core::AppSettings& settings() { return settings_; }
    WorkController& work() { return *work_; }
    core::VirusTotalClient* client() const { return client_.get(); }
    CommandContext& context() { return *context_; }
    FileCommands& file_commands() { return *file_commands_; }
    ReportCommands& report_commands() { return *report_commands_; }
    FolderRunCommands& folder_runs() { return *folder_runs_; }
    WindowsRunCommands& windows_runs() { return *windows_runs_; }
    WebsiteScanCommands& website_scans() { return *website_scans_; }
    UploadReviewCommands& upload_review() { return *upload_review_; }
    InfoCommands& info_commands() { return *info_commands_; }
    KeyCommands& key_commands() { return *key_commands_; }
    TrackingCommands& tracking() { return *tracking_; }
    PackCommands& packs() { return *packs_; }
    const QPixmap& logo_image() const { return images_.logo; }
    const QPixmap& window_icon() const { return images_.icon; }

    // For tests and screenshots: the parts of the window by key.
    const std::string& current_view() const { return current_view_; }
    BaseView* view(const std::string& key) const;
    QPushButton* nav_button(const std::string& key) const;
    ScrollableView* scroll() const { return scroll_; }
    QLabel* status_label() const { return status_text_; }
    QLabel* workdir_label() const { return workdir_text_; }
    QLabel* api_status_label() const { return api_status_text_; }
    QLabel* nav_status_label() const { return nav_status_; }
    QLabel* nav_flow_label() const { return nav_flow_; }
    QLabel* nav_policy_label() const { return nav_policy_; }
    QAction* folder_run_action() const { return folder_run_action_; }
    QAction* website_run_action() const { return website_run_action_; }

    // "Hilfe → Tastenkürzel": the dialog (it deletes itself when closed), and the lines it lists.
    ShortcutsDialog* show_shortcuts();
    std::vector<ShortcutEntry> shortcut_entries() const;
    // The result tables' kept layouts into the settings, written at once (also done a second after a
    // change and when the window closes).
    void save_table_layouts();

    // Navigation (and PumpHost's redraws).
    QWidget* dialog_parent() override { return this; }
    void switch_view(const std::string& key) override;
    void refresh_views() override;
    void refresh_record_view(RecordView which) override;
    void set_folder_running(bool running, const std::optional<std::string>& run_kind = std::nullopt) override;
    void set_folder_run_kind(const std::string& run_kind) override;
    void set_website_running(bool running) override;
    void show_site_url(const std::string& url) override;
    void sync_upload_menu_checks() override;

    // PumpHost.
    void show_status(const std::string& text) override;
    void show_error(const std::string& title, const std::string& text) override;
    void release_run_controls() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void load_icons(const std::filesystem::path& resource_folder);
    void build_menus();
    void build_navigation(QWidget* parent);
    void build_content(QWidget* parent);
    void build_status_bar(QWidget* parent);
    QAction* add_action(QMenu* menu, const QString& text, const char* object_name,
                        std::function<void()> action);
    void on_crash(std::exception_ptr error);
    // Looks for the key again (after the key dialog changed it) and builds the client anew; idle only.
    void reload_api_key();
    // A client for a key typed into the key dialog, paced and counted like the window's own.
    std::shared_ptr<core::VirusTotalClient> client_for_key(const std::string& key) const;
    void shut_down();
    FolderView* folder_view() const;
    WebsiteView* website_view() const;

    // The "Ansicht" menu's table entries act on the shown view's table, if it has one.
    void focus_table_columns();
    void toggle_current_wrap();
    void optimize_current_table();

    // Keyboard (main_window_keys.cpp): window shortcuts, mnemonics, F5, Esc and Ctrl+F.
    void build_keyboard();
    QAction* add_shortcut(const QKeySequence& keys, const char* object_name, std::function<void()> action);
    void apply_view_mnemonics(const std::string& key);
    void start_current_view();
    void stop_job_after_asking();
    void focus_current_filter();
    // Row menus and copying of the views' tables, and their kept layouts.
    void wire_tables();

    std::filesystem::path app_workdir_;
    Dialogs* dialogs_;
    AppState state_;
    core::SettingsStore settings_store_;
    core::AppSettings settings_;
    WindowImages images_;
    std::unique_ptr<WorkController> work_;
    std::shared_ptr<core::VirusTotalClient> client_;
    std::unique_ptr<CommandContext> context_;
    std::unique_ptr<FileCommands> file_commands_;
    std::unique_ptr<ReportCommands> report_commands_;
    std::unique_ptr<FolderRunCommands> folder_runs_;
    std::unique_ptr<WindowsRunCommands> windows_runs_;
    std::unique_ptr<WebsiteScanCommands> website_scans_;
    std::unique_ptr<UploadReviewCommands> upload_review_;
    std::unique_ptr<SavedRunRestore> restore_;
    std::unique_ptr<TrackingCommands> tracking_;
    std::unique_ptr<PackCommands> packs_;
    std::unique_ptr<InfoCommands> info_commands_;
    std::unique_ptr<KeyCommands> key_commands_;
    core::VirusTotalClientOptions client_options_;

    std::vector<std::unique_ptr<RowCommands>> row_commands_;
    QTimer layout_save_;
    QString window_letters_;  // mnemonic letters of the menu bar and the navigation

    std::vector<std::pair<std::string, BaseView*>> views_;
    std::vector<std::pair<std::string, QPushButton*>> nav_buttons_;
    std::string current_view_ = "assistant";
    QAction* folder_run_action_ = nullptr;
    QAction* website_run_action_ = nullptr;
    QAction* choose_folder_action_ = nullptr;
    QAction* full_auto_action_ = nullptr;
    QAction* windows_upload_action_ = nullptr;
    ScrollableView* scroll_ = nullptr;
    QLabel* nav_status_ = nullptr;
    QLabel* nav_flow_ = nullptr;
    QLabel* nav_policy_ = nullptr;
    StatusBarFrame* status_bar_ = nullptr;
    QLabel* status_text_ = nullptr;
    QLabel* workdir_text_ = nullptr;
    QLabel* api_status_text_ = nullptr;
    DailyBudgetLabel* budget_text_ = nullptr;

    QTimer pump_timer_;
    bool closing_ = false;
    bool shut_down_ = false;
    bool worker_ended_ = true;
};

}  // namespace mcd::gui
