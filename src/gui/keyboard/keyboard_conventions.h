#pragma once

#include <QObject>

namespace mcd::gui {

// Keyboard rules for every window of the program, as one filter on the application: Tab and Shift+Tab
// leave a multi-line text field (Ctrl+Tab types a tab into it), and the buttons of a dialog get mnemonics
// when it is shown.
class KeyboardConventions : public QObject {
    Q_OBJECT

  public:
    // Puts one filter on the running application; later calls do nothing.
    static void install();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using QObject::QObject;
};

}  // namespace mcd::gui
