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
#include "gui/state/app_state.h"
#include "gui/state/work_controller.h"
#include "gui/view_controller.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace mcd::support {
class Clock;
}

namespace mcd::gui {

class BaseView;
class Dialogs;
class FileCommands;
class InfoCommands;
class ScanCommands;
class ScrollableView;

// What the window is built with besides its defaults; tests point it at their own folders and the
// stand-in service.
struct MainWindowOptions {
    Dialogs* dialogs = nullptr;                    // required
    std::filesystem::path settings_path;           // empty: settings.json in the data folder
    std::filesystem::path identity_path;           // empty: installation-id.txt in the data folder
    core::VirusTotalClientOptions client_options;  // interval and progress are the window's own
    support::Clock* clock = nullptr;               // null: the real clock
    std::filesystem::path resource_folder;         // empty: the program's own assets folder
};

// The program's one window: menus, navigation bar, the six views in a scrollable area, the status bar,
// the 100 ms event pump and the crash path. The commands behind menus and buttons live in the command
// groups (gui/commands); the window forwards to them.
class MainWindow : public QMainWindow, public ViewController, public PumpHost {
    Q_OBJECT

  public:
    // View keys, in creation order.
    static const std::vector<std::string>& view_keys();

    explicit MainWindow(MainWindowOptions options);
    ~MainWindow() override;

    // Shows the view with that key; unknown keys are ignored.
    void switch_view(const std::string& key);
    // Ends the window: stops the pump, the job and the client, waits a bounded time for the worker.
    void close_window();
    // After closing: whether the worker ended in time (false: the process must end without destructors).
    bool worker_ended() const { return worker_ended_; }
    bool closing() const { return closing_; }

    // The folder and website run entries of "Datei" are disabled while such a run is active.
    void set_run_controls(bool folder_running, bool website_running);
    // A file dropped onto the window: taken as "Datei wählen" would take it.
    void take_dropped_file(const std::filesystem::path& path);
    // Adds a line to the activity log and shows it in the status bar.
    void add_activity(const std::string& message);

    // What the command groups work with.
    AppState& state() { return state_; }
    Dialogs& dialogs() { return *dialogs_; }
    core::AppSettings& settings() { return settings_; }
    const core::SettingsStore& settings_store() const { return settings_store_; }
    WorkController& work() { return *work_; }
    core::VirusTotalClient* client() const { return client_.get(); }
    const std::filesystem::path& app_workdir() const { return app_workdir_; }
    bool windows_upload_enabled() const { return windows_upload_enabled_; }
    void set_windows_upload_enabled(bool enabled) { windows_upload_enabled_ = enabled; }
    void set_full_auto_upload_flag(bool enabled) { full_auto_upload_enabled_ = enabled; }
    // Puts the check marks of the two upload entries in line with the flags.
    void sync_upload_menu_checks();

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
    FileCommands& file_commands() { return *file_commands_; }
    ScanCommands& scan_commands() { return *scan_commands_; }
    InfoCommands& info_commands() { return *info_commands_; }

    // ViewController.
    const QPixmap& logo_image() const override { return logo_image_; }
    const QPixmap& window_icon() const override { return window_icon_; }
    bool full_auto_upload_enabled() const override { return full_auto_upload_enabled_; }
    void choose_file() override;
    void start_automatic(std::optional<bool> allow_upload, bool trusted_mode) override;
    bool set_full_auto_upload(bool enabled) override;
    void cancel_automatic() override;
    void prepare_reports() override;
    void open_report() override;
    void open_vendor_form(const std::optional<RowMap>& row) override;
    void copy_vendor_text(const std::optional<RowMap>& row) override;
    void create_vendor_email_draft(const std::optional<RowMap>& row) override;
    void show_row_details(const RowMap& row) override;
    void choose_folder() override;
    void select_recent_folder(const std::string& value) override;
    std::vector<std::string> recent_folders() override;
    void start_folder_run(bool upload_unknown) override;
    void start_windows_scan() override;
    void show_folder_result(const RowMap& row) override;
    void open_folder_run_data() override;
    void open_upload_review(const std::string& source, const std::string& website_url) override;
    void start_website_scan(bool upload_unknown, const std::optional<std::string>& base_url) override;
    void show_website_result(const RowMap& row) override;
    void open_website_run_data() override;
    void refresh_views() override;

    // PumpHost.
    void refresh_record_view(RecordView which) override;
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
    void shut_down();

    // The "Ansicht" menu's table entries act on the shown view's table, if it has one.
    void focus_table_columns();
    void toggle_current_wrap();
    void optimize_current_table();

    std::filesystem::path app_workdir_;
    Dialogs* dialogs_;
    AppState state_;
    core::SettingsStore settings_store_;
    core::AppSettings settings_;
    bool full_auto_upload_enabled_ = false;
    bool windows_upload_enabled_ = false;
    QPixmap logo_image_;
    QPixmap window_icon_;
    std::unique_ptr<WorkController> work_;
    std::shared_ptr<core::VirusTotalClient> client_;
    std::unique_ptr<FileCommands> file_commands_;
    std::unique_ptr<ScanCommands> scan_commands_;
    std::unique_ptr<InfoCommands> info_commands_;

    std::vector<std::pair<std::string, BaseView*>> views_;
    std::vector<std::pair<std::string, QPushButton*>> nav_buttons_;
    std::string current_view_ = "assistant";
    QAction* folder_run_action_ = nullptr;
    QAction* website_run_action_ = nullptr;
    QAction* full_auto_action_ = nullptr;
    QAction* windows_upload_action_ = nullptr;
    ScrollableView* scroll_ = nullptr;
    QLabel* nav_status_ = nullptr;
    QLabel* nav_flow_ = nullptr;
    QLabel* nav_policy_ = nullptr;
    QLabel* status_text_ = nullptr;
    QLabel* workdir_text_ = nullptr;
    QLabel* api_status_text_ = nullptr;

    QTimer pump_timer_;
    bool closing_ = false;
    bool shut_down_ = false;
    bool worker_ended_ = true;
};

}  // namespace mcd::gui
