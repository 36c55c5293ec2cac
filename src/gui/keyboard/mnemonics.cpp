#include "gui/keyboard/mnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace mcd::gui {

namespace {

constexpr const char* LETTER_PROPERTY = "mcdMnemonic";

// Letters a German keyboard types with one key.
bool typeable(QChar c) {
    const QChar lower = c.toLower();
    return (lower >= QLatin1Char('a') && lower <= QLatin1Char('z')) || lower == QChar(0xe4) ||
           lower == QChar(0xf6) || lower == QChar(0xfc);
}

// Positions of the text's own characters: "&&" is one literal ampersand, a single "&" is no character.
std::vector<qsizetype> character_places(const QString& text) {
    std::vector<qsizetype> places;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                places.push_back(i);
                ++i;
            }
            continue;
        }
        places.push_back(i);
    }
    return places;
}

bool word_start(const QString& text, qsizetype at) {
    for (qsizetype i = at - 1; i >= 0; --i) {
        if (text[i] == QLatin1Char('&')) {
            continue;
        }
        return !text[i].isLetterOrNumber();
    }
    return true;
}

int rank(const QAbstractButton* button) {
    if (qobject_cast<const QPushButton*>(button) != nullptr && button->parentWidget() != nullptr &&
        button->parentWidget()->objectName() != QLatin1String("tableToolbar")) {
        return 0;
    }
    if (qobject_cast<const QRadioButton*>(button) != nullptr ||
        qobject_cast<const QCheckBox*>(button) != nullptr) {
        return 1;
    }
    return 2;
}

}  // namespace

QChar mnemonic_of(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) {
            continue;
        }
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

QString shown_text(const QString& text) {
    QString shown;
    for (const qsizetype place : character_places(text)) {
        shown += text[place];
    }
    return shown;
}

QChar free_letter(const QString& text, const QString& used) {
    const std::vector<qsizetype> places = character_places(text);
    for (const bool starts_only : {true, false}) {
        for (const qsizetype place : places) {
            const QChar c = text[place];
            if (typeable(c) && !used.contains(c.toLower()) && (!starts_only || word_start(text, place))) {
                return c.toLower();
            }
        }
    }
    return {};
}

QString with_mnemonic(const QString& text, QChar letter) {
    const std::vector<qsizetype> places = character_places(text);
    qsizetype chosen = -1;
    for (const qsizetype place : places) {
        if (text[place].toLower() == letter.toLower()) {
            if (word_start(text, place)) {
                chosen = place;
                break;
            }
            chosen = chosen < 0 ? place : chosen;
        }
    }
    if (chosen < 0) {
        return text;
    }
    QString marked = text;
    marked.insert(chosen, QLatin1Char('&'));
    return marked;
}

QString assign_mnemonics(QWidget* scope, QString used) {
    const QList<QAbstractButton*> buttons = scope->findChildren<QAbstractButton*>();
    for (const QAbstractButton* button : buttons) {
        const QChar letter = mnemonic_of(button->text());
        if (!letter.isNull()) {
            used += letter;
        }
    }
    for (const QLabel* label : scope->findChildren<QLabel*>()) {
        const QChar letter = label->buddy() != nullptr ? mnemonic_of(label->text()) : QChar();
        if (!letter.isNull()) {
            used += letter;
        }
    }
    // Within each kind, the button with the fewest free letters chooses first, so that a text made of
    // common letters still finds one.
    const auto free_count = [&used](const QString& text) {
        QString seen;
        for (const QChar c : shown_text(text)) {
            const QChar lower = c.toLower();
            if (typeable(c) && !used.contains(lower) && !seen.contains(lower)) {
                seen += lower;
            }
        }
        return seen.size();
    };
    for (int wanted = 0; wanted <= 2; ++wanted) {
        std::vector<QAbstractButton*> open;
        for (QAbstractButton* button : buttons) {
            if (rank(button) == wanted && !button->text().isEmpty() && mnemonic_of(button->text()).isNull()) {
                open.push_back(button);
            }
        }
        while (!open.empty()) {
            auto next = open.begin();
            for (auto candidate = open.begin(); candidate != open.end(); ++candidate) {
                if (free_count((*candidate)->text()) < free_count((*next)->text())) {
                    next = candidate;
                }
            }
            QAbstractButton* button = *next;
            open.erase(next);
            const QString text = button->text();
            // A text set anew (a start button that says "läuft") takes its earlier letter where it can.
            const QChar kept = button->property(LETTER_PROPERTY).toChar();
            QChar letter;
            if (!kept.isNull() && !used.contains(kept) &&
                shown_text(text).contains(kept, Qt::CaseInsensitive)) {
                letter = kept;
            } else {
                letter = free_letter(text, used);
            }
            if (letter.isNull()) {
                continue;
            }
            button->setText(with_mnemonic(text, letter));
            button->setProperty(LETTER_PROPERTY, letter);
            used += letter;
        }
    }
    return used;
}

namespace {

// Gives every action without a letter a free one, keeping the letters already set, and goes on into each
// action's menu (whose letters count on their own); returns the letters used.
QString assign_action_mnemonics(const QList<QAction*>& actions) {
    QString used;
    for (const QAction* action : actions) {
        const QChar letter = mnemonic_of(action->text());
        if (!letter.isNull()) {
            used += letter;
        }
    }
    for (QAction* action : actions) {
        if (!action->isSeparator() && !action->text().isEmpty() && mnemonic_of(action->text()).isNull()) {
            const QChar letter = free_letter(action->text(), used);
            if (!letter.isNull()) {
                action->setText(with_mnemonic(action->text(), letter));
                used += letter;
            }
        }
        if (action->menu() != nullptr) {
            assign_menu_mnemonics(action->menu());
        }
    }
    return used;
}

}  // namespace

void assign_menu_mnemonics(QMenu* menu) {
    assign_action_mnemonics(menu->actions());
}

QString assign_menu_bar_mnemonics(QMenuBar* bar) {
    return assign_action_mnemonics(bar->actions());
}

}  // namespace mcd::gui
