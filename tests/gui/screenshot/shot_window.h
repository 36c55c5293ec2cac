#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "gui/dialogs/qt_dialogs.h"
#include "gui/main_window.h"

namespace mcd::gui::testing {

// Lets queued layout and paint work happen.
void settle();

// Saves the window as PNG with `overlay` (a menu or a dialog, a window of its own) drawn where it sits over
// it, with a shadow.
void save_with(QWidget& window, QWidget* overlay, const std::filesystem::path& file);

// Moves a dialog to the middle of the window, a third of the way down.
void centre_over(QWidget& dialog, const QWidget& window);

// The main window shown over a data folder of its own in the temporary folder (never the real one), with
// real dialogs and an API key of valid form that is never sent. The folder goes with the window.
class ShotWindow {
  public:
    explicit ShotWindow(const std::string& data_folder_name);
    ~ShotWindow();
    ShotWindow(const ShotWindow&) = delete;
    ShotWindow& operator=(const ShotWindow&) = delete;

    MainWindow& window() { return *window_; }
    const std::filesystem::path& data() const { return data_; }

  private:
    std::filesystem::path data_;
    QtDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace mcd::gui::testing
