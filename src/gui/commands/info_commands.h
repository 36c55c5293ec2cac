#pragma once

#include <string>

class QDialog;

namespace mcd::gui {

class MainWindow;

// "Extras" and "Hilfe": key status, environment status, website cache, data folder, help, privacy, About.
// The dialogs open modal over the window without a nested event loop (QDialog::open) and delete
// themselves when closed.
class InfoCommands {
  public:
    explicit InfoCommands(MainWindow& window) : window_(window) {}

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
    MainWindow& window_;
};

}  // namespace mcd::gui
