#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace mcd::gui::testing {

ScriptedDialogs::~ScriptedDialogs() {
    for (const Step& step : steps_) {
        ADD_FAILURE() << "Scripted " << (step.is_question ? "answer" : "choice") << " never asked for"
                      << (step.expected_title.empty() ? "" : ": " + step.expected_title);
    }
}

void ScriptedDialogs::answer(Answer answer, std::string expected_title) {
    steps_.push_back({true, answer, std::nullopt, std::move(expected_title)});
}

void ScriptedDialogs::choose(std::optional<std::filesystem::path> path, std::string expected_title) {
    steps_.push_back({false, Answer::Cancel, std::move(path), std::move(expected_title)});
}

std::optional<ScriptedDialogs::Step> ScriptedDialogs::next_step(bool question, const std::string& kind,
                                                                const std::string& title) {
    if (steps_.empty() || steps_.front().is_question != question) {
        ADD_FAILURE() << "Unexpected " << kind << ": " << title;
        return std::nullopt;
    }
    Step step = steps_.front();
    steps_.pop_front();
    if (!step.expected_title.empty() && step.expected_title != title) {
        ADD_FAILURE() << kind << " titled \"" << title << "\" where \"" << step.expected_title
                      << "\" was expected";
    }
    return step;
}

Answer ScriptedDialogs::ask(const Question& question, QWidget*) {
    calls_.push_back({"question", question.title, question.text, question});
    const std::optional<Step> step = next_step(true, "question", question.title);
    if (!step) {
        return question.with_cancel ? Answer::Cancel : Answer::No;
    }
    if (step->answer == Answer::Cancel && !question.with_cancel) {
        ADD_FAILURE() << "Question \"" << question.title << "\" offers no cancel";
        return Answer::No;
    }
    return step->answer;
}

void ScriptedDialogs::tell(MessageKind kind, const std::string& title, const std::string& text, QWidget*) {
    const char* name = kind == MessageKind::Error     ? "error"
                       : kind == MessageKind::Warning ? "warning"
                                                      : "information";
    calls_.push_back({name, title, text, {}});
}

std::optional<std::filesystem::path> ScriptedDialogs::take_path(const std::string& kind,
                                                                const PathChoice& choice) {
    calls_.push_back({kind, choice.title, choice.start.string(), {}});
    const std::optional<Step> step = next_step(false, kind, choice.title);
    return step ? step->path : std::nullopt;
}

std::optional<std::filesystem::path> ScriptedDialogs::choose_file(const PathChoice& choice, QWidget*) {
    return take_path("file", choice);
}

std::optional<std::filesystem::path> ScriptedDialogs::choose_folder(const PathChoice& choice, QWidget*) {
    return take_path("folder", choice);
}

bool ScriptedDialogs::open_url(const std::string& url) {
    calls_.push_back({"url", "", url, {}});
    return desktop_opens;
}

bool ScriptedDialogs::open_path(const std::filesystem::path& path) {
    calls_.push_back({"path", "", path.string(), {}});
    return desktop_opens;
}

void ScriptedDialogs::set_clipboard_text(const std::string& text) {
    calls_.push_back({"clipboard", "", text, {}});
    clipboard = text;
}

}  // namespace mcd::gui::testing
