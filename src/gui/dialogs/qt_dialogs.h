#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "gui/dialogs/dialogs.h"

class QCoreApplication;
class QMessageBox;
class QPushButton;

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

// The boxes QtDialogs shows, built but not shown (screenshots show them without a modal loop). Texts are
// plain text. A question box's buttons are reachable through `answer_of`.
std::unique_ptr<QMessageBox> make_question_box(const Question& question, QWidget* parent);
std::unique_ptr<QMessageBox> make_message_box(MessageKind kind, const std::string& title,
                                              const std::string& text, QWidget* parent);
// The answer the clicked button of a box from make_question_box stands for (none clicked: "Nein", or
// "Abbrechen" where offered).
Answer answer_of(const QMessageBox& box);

// Loads Qt's German texts ("Ja", "Nein", "Abbrechen" …) into the application; false when they are missing.
bool install_german_translation(QCoreApplication& app);

}  // namespace mcd::gui
