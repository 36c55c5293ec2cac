#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialogs/dialogs.h"

namespace mcd::gui::testing {

// Dialogs for tests: every question and chooser takes the next queued answer, in order, and a question
// without one fails the test. Everything shown or asked is recorded. Answers left over at the end fail
// the test too.
class ScriptedDialogs : public Dialogs {
  public:
    struct Call {
        std::string kind;  // question, information, warning, error, file, folder, url, path, clipboard
        std::string title;
        std::string text;
        Question question;  // for questions
    };

    ScriptedDialogs() = default;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;
    ~ScriptedDialogs() override;

    // The next question gets this answer; with a title, the question must carry it.
    void answer(Answer answer, std::string expected_title = {});
    // The next file or folder chooser returns this (absent: cancelled).
    void choose(std::optional<std::filesystem::path> path, std::string expected_title = {});

    const std::vector<Call>& calls() const { return calls_; }
    std::size_t pending_answers() const { return steps_.size(); }

    Answer ask(const Question& question, QWidget* owner) override;
    void tell(MessageKind kind, const std::string& title, const std::string& text, QWidget* owner) override;
    std::optional<std::filesystem::path> choose_file(const PathChoice& choice, QWidget* owner) override;
    std::optional<std::filesystem::path> choose_folder(const PathChoice& choice, QWidget* owner) override;
    bool open_url(const std::string& url) override;
    bool open_path(const std::filesystem::path& path) override;
    void set_clipboard_text(const std::string& text) override;

    std::string clipboard;
    bool desktop_opens = true;  // what open_url and open_path report

  private:
    struct Step {
        bool is_question;
        Answer answer;
        std::optional<std::filesystem::path> path;
        std::string expected_title;
    };

    std::optional<Step> next_step(bool question, const std::string& kind, const std::string& title);
    std::optional<std::filesystem::path> take_path(const std::string& kind, const PathChoice& choice);

    std::deque<Step> steps_;
    std::vector<Call> calls_;
};

}  // namespace mcd::gui::testing
