#pragma once

#include <QLabel>
#include <QTimer>

#include <functional>

namespace mcd::core {
class VirusTotalClient;
}
namespace mcd::support {
class Clock;
}

namespace mcd::gui {

class ToolTip;

// The status bar's "Heute: 83 von 480 Anfragen · neu ab 01:00": the day's requests against the
// daily stop and the next reset in local time. It reads only what the client last counted or read (never
// the file), once a second, so it follows the requests as they go out without waiting on anything. Hidden
// while there is no client (no key).
class DailyBudgetLabel : public QLabel {
    Q_OBJECT

  public:
    using ClientSource = std::function<const core::VirusTotalClient*()>;

    DailyBudgetLabel(QWidget* parent, ClientSource client, const support::Clock& clock);

    // Takes the current count and time; the timer calls it, tests may too.
    void refresh();

  private:
    ClientSource client_;
    const support::Clock& clock_;
    QTimer timer_;
};

}  // namespace mcd::gui
