#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "gui/actions/file_actions.h"
#include "gui/actions/folder_run_actions.h"
#include "gui/actions/report_actions.h"
#include "gui/actions/upload_review_actions.h"
#include "gui/actions/website_scan_actions.h"
#include "gui/actions/windows_run_actions.h"
#include "gui/state/job_control.h"
#include "gui/views/folder_view.h"
#include "gui/views/window_images.h"

namespace mcd::gui::testing {

// Every action interface of the views at once, for view tests: records each call with its arguments as
// one line ("show_folder_result sha256_full=…") and answers queries from its public fields.
class FakeActions : public FileActions,
                    public ReportActions,
                    public FolderRunActions,
                    public WindowsRunActions,
                    public WebsiteScanActions,
                    public UploadReviewActions,
                    public JobControl {
  public:
    std::vector<std::string> calls;
    WindowImages images{QPixmap(96, 96), QPixmap(32, 32)};
    bool full_auto = false;
    bool full_auto_after_set = false;  // what set_full_auto_upload reports back
    std::vector<std::string> folders;

    FolderViewActions folder_view_actions() { return {*this, *this, *this, *this}; }

    void choose_file() override { calls.push_back("choose_file"); }
    void start_automatic(std::optional<bool> allow_upload, bool trusted_mode) override {
        calls.push_back("start_automatic " + flag(allow_upload) + " " + (trusted_mode ? "trusted" : "-"));
    }
    bool full_auto_upload_enabled() const override { return full_auto; }
    bool set_full_auto_upload(bool enabled) override {
        calls.push_back(std::string("set_full_auto_upload ") + (enabled ? "on" : "off"));
        return full_auto = full_auto_after_set;
    }
    void cancel() override { calls.push_back("cancel"); }
    void prepare_reports() override { calls.push_back("prepare_reports"); }
    void open_report() override { calls.push_back("open_report"); }
    void open_vendor_form(const std::optional<RowMap>& row) override {
        calls.push_back("open_vendor_form " + engine(row));
    }
    void copy_vendor_text(const std::optional<RowMap>& row) override {
        calls.push_back("copy_vendor_text " + engine(row));
    }
    void create_vendor_email_draft(const std::optional<RowMap>& row) override {
        calls.push_back("create_vendor_email_draft " + engine(row));
    }
    QDialog* show_row_details(const RowMap& row) override {
        calls.push_back("show_row_details " + engine(row));
        return nullptr;
    }
    void choose_folder() override { calls.push_back("choose_folder"); }
    void select_recent_folder(const std::string& value) override {
        calls.push_back("select_recent_folder " + value);
    }
    std::vector<std::string> recent_folders() override { return folders; }
    void resume_folder_run() override { calls.push_back("resume_folder_run"); }
    void start_folder_run(bool upload_unknown) override {
        calls.push_back(std::string("start_folder_run ") + (upload_unknown ? "upload" : "lookup"));
    }
    void start_windows_scan() override { calls.push_back("start_windows_scan"); }
    void show_folder_result(const RowMap& row) override { calls.push_back("show_folder_result " + sha(row)); }
    void open_folder_run_data() override { calls.push_back("open_folder_run_data"); }
    void open_upload_review(const std::string& source, const std::string& website_url) override {
        calls.push_back("open_upload_review " + source + " " + website_url);
    }
    void start_website_scan(bool upload_unknown, const std::optional<std::string>& base_url) override {
        calls.push_back(std::string("start_website_scan ") + (upload_unknown ? "upload " : "lookup ") +
                        base_url.value_or("-"));
    }
    void show_website_result(const RowMap& row) override {
        calls.push_back("show_website_result " + sha(row));
    }
    void open_website_run_data() override { calls.push_back("open_website_run_data"); }

  private:
    static std::string flag(const std::optional<bool>& value) { return !value ? "-" : *value ? "yes" : "no"; }
    static std::string value_of(const RowMap& row, const char* key) {
        const auto found = row.find(key);
        return found == row.end() ? std::string("-") : found->second;
    }
    static std::string engine(const std::optional<RowMap>& row) {
        return row ? value_of(*row, "engine") : "-";
    }
    static std::string sha(const RowMap& row) { return value_of(row, "sha256_full"); }
};

}  // namespace mcd::gui::testing
