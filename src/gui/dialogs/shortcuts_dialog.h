#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QGridLayout;

namespace mcd::gui {

// One line of the shortcut list: the keys as shown and what they do.
struct ShortcutEntry {
    QString keys;
    QString meaning;
};

// "Tastenkürzel": the window's keyboard shortcuts in two columns, grouped under headings (an entry
// without keys is a heading), with "Schließen".
class ShortcutsDialog : public QDialog {
    Q_OBJECT

  public:
    ShortcutsDialog(QWidget* parent, const std::vector<ShortcutEntry>& entries);

    // The keys column's texts, in order, without the headings.
    QStringList listed_keys() const;

  private:
    QStringList keys_;
};

}  // namespace mcd::gui
