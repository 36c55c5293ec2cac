#include "gui/dialogs/qt_dialogs.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QUrl>

#include "core/support/text.h"
#include "gui/text.h"

namespace mcd::gui {

namespace {

QString path_text(const std::filesystem::path& path) {
    return qs(support::path_to_utf8(path));
}

std::optional<std::filesystem::path> chosen(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return support::utf8_to_path(to_utf8(text));
}

}  // namespace

QtDialogs::QtDialogs(QWidget* main_window) : main_window_(main_window) {}

QWidget* QtDialogs::owner_or_main(QWidget* owner) const {
    return owner != nullptr ? owner : main_window_.data();
}

std::unique_ptr<QMessageBox> make_question_box(const Question& question, QWidget* parent) {
    auto box =
        std::make_unique<QMessageBox>(question.warning ? QMessageBox::Warning : QMessageBox::Question,
                                      qs(question.title), qs(question.text), QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    QPushButton* yes = box->addButton(QMessageBox::Yes);
    QPushButton* no = box->addButton(QMessageBox::No);
    QPushButton* cancel = question.with_cancel ? box->addButton(QMessageBox::Cancel) : nullptr;
    box->setEscapeButton(cancel != nullptr ? cancel : no);
    switch (question.default_answer) {
        case Answer::Yes:
            box->setDefaultButton(yes);
            break;
        case Answer::No:
            box->setDefaultButton(no);
            break;
        case Answer::Cancel:
            box->setDefaultButton(cancel != nullptr ? cancel : no);
            break;
    }
    return box;
}

std::unique_ptr<QMessageBox> make_message_box(MessageKind kind, const std::string& title,
                                              const std::string& text, QWidget* parent) {
    const QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                                   : kind == MessageKind::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::Information;
    auto box = std::make_unique<QMessageBox>(icon, qs(title), qs(text), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    // Paths, addresses and error texts can be selected and copied.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return box;
}

Answer answer_of(const QMessageBox& box) {
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked != nullptr && clicked == box.button(QMessageBox::Yes)) {
        return Answer::Yes;
    }
    if (box.button(QMessageBox::Cancel) == nullptr ||
        (clicked != nullptr && clicked == box.button(QMessageBox::No))) {
        return Answer::No;
    }
    return Answer::Cancel;
}

Answer QtDialogs::ask(const Question& question, QWidget* owner) {
    const std::unique_ptr<QMessageBox> box = make_question_box(question, owner_or_main(owner));
    box->exec();
    return answer_of(*box);
}

void QtDialogs::tell(MessageKind kind, const std::string& title, const std::string& text, QWidget* owner) {
    make_message_box(kind, title, text, owner_or_main(owner))->exec();
}

std::optional<std::filesystem::path> QtDialogs::choose_file(const PathChoice& choice, QWidget* owner) {
    return chosen(QFileDialog::getOpenFileName(owner_or_main(owner), qs(choice.title),
                                               path_text(choice.start), qs(choice.filter)));
}

std::optional<std::filesystem::path> QtDialogs::choose_folder(const PathChoice& choice, QWidget* owner) {
    return chosen(QFileDialog::getExistingDirectory(owner_or_main(owner), qs(choice.title),
                                                    path_text(choice.start), QFileDialog::ShowDirsOnly));
}

bool QtDialogs::open_url(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(qs(url), QUrl::StrictMode));
}

bool QtDialogs::open_path(const std::filesystem::path& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path_text(path)));
}

void QtDialogs::set_clipboard_text(const std::string& text) {
    QGuiApplication::clipboard()->setText(qs(text));
    // Some platforms hand the text over only from the event loop.
    QCoreApplication::processEvents();
}

bool install_german_translation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace mcd::gui
