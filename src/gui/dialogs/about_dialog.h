#pragma once

#include <QDialog>
#include <QPixmap>

#include <filesystem>

class QLabel;

namespace mcd::gui {

class Dialogs;

// "Info": the logo, the name, the version, what the program is for, the contact and the website (a click
// opens it), the data folder, and every library the program is built from with its version and licence.
// Modal over the window, 720 × 520, closed by "Schließen".
class AboutDialog : public QDialog {
    Q_OBJECT

  public:
    AboutDialog(QWidget* parent, Dialogs& dialogs, const QPixmap& logo,
                const std::filesystem::path& data_folder);

    QLabel* link_label() const { return link_; }
    QLabel* data_folder_label() const { return data_folder_; }
    // One row per library: name, version, licence.
    QWidget* library_list() const { return libraries_; }
    void open_link();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* build_header(const QPixmap& logo);
    QWidget* build_libraries();

    Dialogs& dialogs_;
    QLabel* link_ = nullptr;
    QLabel* data_folder_ = nullptr;
    QWidget* libraries_ = nullptr;
};

}  // namespace mcd::gui
