#pragma once

#include <QChar>
#include <QString>

class QMenu;
class QMenuBar;
class QWidget;

namespace mcd::gui {

// The letter (lower case) that a single "&" marks in a widget or action text; a null character when
// there is none ("&&" is a literal ampersand).
QChar mnemonic_of(const QString& text);

// The text without its mnemonic marker, as it is shown ("&&" becomes "&").
QString shown_text(const QString& text);

// A letter of the text that is not among `used` (lower-case letters): the first letters of words first,
// then any letter; a null character when none is left.
QChar free_letter(const QString& text, const QString& used);

// The text with "&" before the first place of `letter` (a word start where there is one).
QString with_mnemonic(const QString& text, QChar letter);

// Gives every button under `scope` whose text has no mnemonic one that `used` and the other buttons do
// not take: push buttons first, then radio buttons and check boxes, then the table toolbars. A button
// keeps its letter when its text changes and this runs again. Returns the letters in use afterwards.
QString assign_mnemonics(QWidget* scope, QString used = {});

// The same for the entries of a menu (and its submenus) and for the menus of a menu bar.
void assign_menu_mnemonics(QMenu* menu);
QString assign_menu_bar_mnemonics(QMenuBar* bar);

}  // namespace mcd::gui
