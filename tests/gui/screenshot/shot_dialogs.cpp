#include "screenshot/shot_dialogs.h"

#include <QMessageBox>

#include <cstdio>
#include <memory>

#include "gui/dialogs/qt_dialogs.h"

namespace mcd::gui::testing {

namespace {

// Shows `box` without a modal loop, lets the capture draw it and closes it again.
void show_for(QMessageBox& box, const ShotDialogs::Capture& capture) {
    box.setWindowModality(Qt::NonModal);
    box.show();
    capture(box);
    box.close();
}

}  // namespace

std::optional<std::string> ShotDialogs::last_text(const std::string& title) const {
    for (auto told = told_.rbegin(); told != told_.rend(); ++told) {
        if (told->title == title) {
            return told->text;
        }
    }
    return std::nullopt;
}

Answer ShotDialogs::ask(const Question& question, QWidget* owner) {
    asked_.push_back(question.title);
    if (const auto capture = captures_.find(question.title); capture != captures_.end()) {
        const std::unique_ptr<QMessageBox> box = make_question_box(question, parent_for(owner));
        show_for(*box, capture->second);
        captures_.erase(capture);
    }
    const auto answer = answers_.find(question.title);
    if (answer == answers_.end()) {
        std::fprintf(stderr, "Frage ohne vorbereitete Antwort, „Nein“ gewählt: %s\n", question.title.c_str());
        return question.with_cancel ? Answer::Cancel : Answer::No;
    }
    return answer->second;
}

void ShotDialogs::tell(MessageKind kind, const std::string& title, const std::string& text, QWidget* owner) {
    told_.push_back({kind, title, text});
    if (const auto capture = captures_.find(title); capture != captures_.end()) {
        const std::unique_ptr<QMessageBox> box = make_message_box(kind, title, text, parent_for(owner));
        show_for(*box, capture->second);
        captures_.erase(capture);
    }
}

std::optional<std::filesystem::path> ShotDialogs::take_path(const PathChoice& choice) {
    asked_.push_back(choice.title);
    const auto path = paths_.find(choice.title);
    if (path == paths_.end()) {
        std::fprintf(stderr, "Auswahl ohne vorbereiteten Pfad, abgebrochen: %s\n", choice.title.c_str());
        return std::nullopt;
    }
    return path->second;
}

std::optional<std::filesystem::path> ShotDialogs::choose_file(const PathChoice& choice, QWidget*) {
    return take_path(choice);
}

std::optional<std::filesystem::path> ShotDialogs::choose_folder(const PathChoice& choice, QWidget*) {
    return take_path(choice);
}

bool ShotDialogs::open_url(const std::string& url) {
    opened_.push_back(url);
    return true;
}

bool ShotDialogs::open_path(const std::filesystem::path& path) {
    opened_.push_back(path.string());
    return true;
}

void ShotDialogs::set_clipboard_text(const std::string& text) {
    clipboard = text;
}

}  // namespace mcd::gui::testing
