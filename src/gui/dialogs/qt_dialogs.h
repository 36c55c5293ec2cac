#pragma once

#include <QPointer>
#include <QWidget>

#include "gui/dialogs/dialogs.h"

class QCoreApplication;

namespace mcd::gui {

// The platform's message boxes, file and folder choosers, desktop services and clipboard. Texts are shown
// as plain text, so names from outside never turn into markup.
class QtDialogs : public Dialogs {
  public:
    // Dialogs without an owner of their own belong to `main_window` (may be null).
    explicit QtDialogs(QWidget* main_window = nullptr);

    void set_main_window(QWidget* main_window) { main_window_ = main_window; }

    Answer ask(const Question& question, QWidget* owner) override;
    void tell(MessageKind kind, const std::string& title, const std::string& text, QWidget* owner) override;
    std::optional<std::filesystem::path> choose_file(const PathChoice& choice, QWidget* owner) override;
    std::optional<std::filesystem::path> choose_folder(const PathChoice& choice, QWidget* owner) override;
    bool open_url(const std::string& url) override;
    bool open_path(const std::filesystem::path& path) override;
    void set_clipboard_text(const std::string& text) override;

  private:
    QWidget* owner_or_main(QWidget* owner) const;

    QPointer<QWidget> main_window_;
};

// Loads Qt's German texts ("Ja", "Nein", "Abbrechen" …) into the application; false when they are missing.
bool install_german_translation(QCoreApplication& app);

}  // namespace mcd::gui
