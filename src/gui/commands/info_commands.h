#pragma once

#include <QPixmap>

#include <filesystem>
#include <string>
#include <utility>

class QDialog;

namespace mcd::gui {

class CommandContext;

// "Extras" and "Hilfe": key status, environment status, website cache, data folder, help, privacy, About.
// The dialogs open modal over the window without a nested event loop (QDialog::open) and delete
// themselves when closed.
class InfoCommands {
  public:
    // `app_workdir`: the working folder the environment status names; `logo`: the picture of "Info".
    InfoCommands(CommandContext& context, std::filesystem::path app_workdir, QPixmap logo = {})
        : context_(context), app_workdir_(std::move(app_workdir)), logo_(std::move(logo)) {}

    void show_api_status();
    void show_environment_status();
    void show_cache_settings();
    void open_data_folder();
    void show_help();
    void show_privacy();
    void show_about();
    // The shared read-only text dialog; returns it, open.
    QDialog* text_dialog(const std::string& title, const std::string& body, bool link = false);

    // Texts of the boxes and dialogs above.
    std::string api_status_text() const;
    std::string environment_text() const;

  private:
    CommandContext& context_;
    std::filesystem::path app_workdir_;
    QPixmap logo_;
};

}  // namespace mcd::gui
