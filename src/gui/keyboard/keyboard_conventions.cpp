#include "gui/keyboard/keyboard_conventions.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "gui/keyboard/mnemonics.h"

namespace mcd::gui {

namespace {

constexpr const char* INSTANCE_NAME = "mcdKeyboardConventions";

}  // namespace

void KeyboardConventions::install() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app->findChild<KeyboardConventions*>(QLatin1String(INSTANCE_NAME)) != nullptr) {
        return;
    }
    auto* filter = new KeyboardConventions(app);
    filter->setObjectName(QLatin1String(INSTANCE_NAME));
    app->installEventFilter(filter);
}

bool KeyboardConventions::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Polish:
            if (auto* plain = qobject_cast<QPlainTextEdit*>(watched)) {
                plain->setTabChangesFocus(true);
            } else if (auto* rich = qobject_cast<QTextEdit*>(watched)) {
                rich->setTabChangesFocus(true);
            }
            break;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::ControlModifier) {
                break;
            }
            if (auto* plain = qobject_cast<QPlainTextEdit*>(watched);
                plain != nullptr && !plain->isReadOnly()) {
                plain->insertPlainText(QStringLiteral("\t"));
                return true;
            }
            if (auto* rich = qobject_cast<QTextEdit*>(watched); rich != nullptr && !rich->isReadOnly()) {
                rich->insertPlainText(QStringLiteral("\t"));
                return true;
            }
            break;
        }
        case QEvent::Show:
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog != nullptr && dialog->isWindow()) {
                assign_mnemonics(dialog);
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace mcd::gui
