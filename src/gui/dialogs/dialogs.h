#pragma once

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace mcd::gui {

// The title of the message that a page could not be opened.
inline constexpr const char* PAGE_NOT_OPENED_TITLE = "Seite nicht geöffnet";

enum class MessageKind { Information, Warning, Error };
enum class Answer { Yes, No, Cancel };

struct Question {
    std::string title;
    std::string text;
    bool warning = false;      // a warning icon instead of the question mark
    bool with_cancel = false;  // yes, no and cancel
    Answer default_answer = Answer::Yes;
};

struct PathChoice {
    std::string title;
    std::filesystem::path start;  // where the chooser opens; empty: the platform decides
    std::string filter;           // file choosers only, e.g. "Programme (*.exe);;Alle Dateien (*)"
};

// The only way window code asks the user something, tells something, lets the user choose a file or
// folder, opens an address or a file with the desktop, or uses the clipboard. The program uses QtDialogs;
// tests script the answers. `owner` is the window a dialog belongs to (null: the main window).
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    virtual Answer ask(const Question& question, QWidget* owner) = 0;
    virtual void tell(MessageKind kind, const std::string& title, const std::string& text,
                      QWidget* owner) = 0;
    // Absent when the user cancelled.
    virtual std::optional<std::filesystem::path> choose_file(const PathChoice& choice, QWidget* owner) = 0;
    virtual std::optional<std::filesystem::path> choose_folder(const PathChoice& choice, QWidget* owner) = 0;
    // False when the desktop could not open it.
    virtual bool open_url(const std::string& url) = 0;
    virtual bool open_path(const std::filesystem::path& path) = 0;
    // The clipboard holds the text when this returns.
    virtual void set_clipboard_text(const std::string& text) = 0;

    bool ask_yes_no(const std::string& title, const std::string& text, bool warning = false,
                    QWidget* owner = nullptr);
    // A question whose "Ja" gives something away (uploads files, switches on automation, deletes): a
    // warning icon, and "Nein" is the default button, so Enter alone never says yes.
    bool ask_consent(const std::string& title, const std::string& text, QWidget* owner = nullptr);
    Answer ask_yes_no_cancel(const std::string& title, const std::string& text,
                             Answer default_answer = Answer::Yes, bool warning = false,
                             QWidget* owner = nullptr);
    // Opens a page in the browser. When nothing could open it, the user is told so, with the address as
    // text to select and copy; `page` names the page as a sentence's subject ("Die Kontaktseite für X").
    bool open_page(const std::string& url, const std::string& page, QWidget* owner = nullptr);
    void information(const std::string& title, const std::string& text, QWidget* owner = nullptr);
    void warning(const std::string& title, const std::string& text, QWidget* owner = nullptr);
    void error(const std::string& title, const std::string& text, QWidget* owner = nullptr);
};

}  // namespace mcd::gui
