/*
 * Runs a real main window over a throwaway data folder and turns it into PNG files. The
 * constructor prepares folder and environment first, then creates and shows the window; the
 * destructor undoes this in reverse. Saving settles pending events before grabbing, then paints an
 * overlay at its place relative to the window.
 */
#include "screenshot/shot_window.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

#include "core/setup/config.h"

namespace mcd::gui::testing {

namespace fs = std::filesystem;

// Handling one event can queue another, such as a repaint after a layout, so one round may not be
// enough.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

void save_with(QWidget& window, QWidget* overlay, const fs::path& file) {
    settle();
    QImage image = window.grab().toImage();
    if (overlay != nullptr) {
        QPainter painter(&image);
        const QPoint at = overlay->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0));
        painter.fillRect(QRect(at + QPoint(4, 4), overlay->size()), QColor(0, 0, 0, 60));
        painter.drawPixmap(at, overlay->grab());
    }
    const bool ok = image.save(QString::fromStdString(file.string()), "PNG");
    std::printf("%s %s\n", ok ? "geschrieben:" : "FEHLER beim Schreiben:", file.string().c_str());
}

void centre_over(QWidget& dialog, const QWidget& window) {
    const QSize size = dialog.size();
    dialog.move(window.mapToGlobal(
        QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 3)));
}

ShotWindow::ShotWindow(const std::string& data_folder_name)
    : data_(fs::temp_directory_path() / data_folder_name) {
    fs::create_directories(data_);
    // The environment has to be in place before the MainWindow is constructed.
    setenv("MCD_DATA_DIR", data_.c_str(), 1);
    for (const auto name : core::API_KEY_NAMES) {
        unsetenv(std::string(name).c_str());
    }
    setenv("VT_API_KEY", std::string(64, 'f').c_str(), 1);
    MainWindowOptions options;
    options.dialogs = &dialogs_;
    window_ = std::make_unique<MainWindow>(std::move(options));
    dialogs_.set_main_window(window_.get());
    window_->show();
    settle();
}

ShotWindow::~ShotWindow() {
    settle();
    window_->close_window();
    // The window goes before its folder, and a failed removal is ignored.
    window_.reset();
    std::error_code ec;
    fs::remove_all(data_, ec);
}

}  // namespace mcd::gui::testing
