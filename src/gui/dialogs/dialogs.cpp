#include "gui/dialogs/dialogs.h"

namespace mcd::gui {

bool Dialogs::ask_yes_no(const std::string& title, const std::string& text, bool warning, QWidget* owner) {
    return ask(Question{title, text, warning, false, Answer::Yes}, owner) == Answer::Yes;
}

bool Dialogs::ask_consent(const std::string& title, const std::string& text, QWidget* owner) {
    return ask(Question{title, text, true, false, Answer::No}, owner) == Answer::Yes;
}

Answer Dialogs::ask_yes_no_cancel(const std::string& title, const std::string& text, Answer default_answer,
                                  bool warning, QWidget* owner) {
    return ask(Question{title, text, warning, true, default_answer}, owner);
}

bool Dialogs::open_page(const std::string& url, const std::string& page, QWidget* owner) {
    if (open_url(url)) {
        return true;
    }
    std::string text = page;
    text +=
        " konnte nicht geöffnet werden: Kein Browser hat die Adresse angenommen.\n\nAdresse zum Kopieren:\n";
    text += url;
    error(PAGE_NOT_OPENED_TITLE, text, owner);
    return false;
}

void Dialogs::information(const std::string& title, const std::string& text, QWidget* owner) {
    tell(MessageKind::Information, title, text, owner);
}

void Dialogs::warning(const std::string& title, const std::string& text, QWidget* owner) {
    tell(MessageKind::Warning, title, text, owner);
}

void Dialogs::error(const std::string& title, const std::string& text, QWidget* owner) {
    tell(MessageKind::Error, title, text, owner);
}

}  // namespace mcd::gui
