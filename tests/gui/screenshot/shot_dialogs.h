#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialogs/dialogs.h"

namespace mcd::gui::testing {

// Dialogs for screenshots: a question gets the answer set for its title ("Nein" and a note on standard
// error when none is), a chooser the path set for its title. A box whose title is marked with `capture` is
// built as the program builds it, shown over the window and handed to the capture before it closes.
// Nothing opens a browser or a file manager.
class ShotDialogs : public Dialogs {
  public:
    using Capture = std::function<void(QWidget& box)>;
    struct Told {
        MessageKind kind;
        std::string title;
        std::string text;
    };

    void answer(const std::string& title, Answer answer) { answers_[title] = answer; }
    void choose(const std::string& title, std::filesystem::path path) { paths_[title] = std::move(path); }
    // The next box (question or message) titled `title` is drawn by `capture`.
    void capture(const std::string& title, Capture capture) { captures_[title] = std::move(capture); }

    const std::vector<Told>& told() const { return told_; }
    const std::vector<std::string>& opened() const { return opened_; }
    const std::vector<std::string>& asked() const { return asked_; }
    // The last message with this title, if one was shown.
    std::optional<std::string> last_text(const std::string& title) const;

    Answer ask(const Question& question, QWidget* owner) override;
    void tell(MessageKind kind, const std::string& title, const std::string& text, QWidget* owner) override;
    std::optional<std::filesystem::path> choose_file(const PathChoice& choice, QWidget* owner) override;
    std::optional<std::filesystem::path> choose_folder(const PathChoice& choice, QWidget* owner) override;
    bool open_url(const std::string& url) override;
    bool open_path(const std::filesystem::path& path) override;
    void set_clipboard_text(const std::string& text) override;

    void set_main_window(QWidget* window) { window_ = window; }
    std::string clipboard;

  private:
    QWidget* parent_for(QWidget* owner) const { return owner != nullptr ? owner : window_; }
    std::optional<std::filesystem::path> take_path(const PathChoice& choice);

    QWidget* window_ = nullptr;
    std::map<std::string, Answer> answers_;
    std::map<std::string, std::filesystem::path> paths_;
    std::map<std::string, Capture> captures_;
    std::vector<Told> told_;
    std::vector<std::string> opened_;
    std::vector<std::string> asked_;
};

}  // namespace mcd::gui::testing
