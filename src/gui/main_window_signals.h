#pragma once

#include <QObject>

class QSocketNotifier;

namespace mcd::gui {

// SIGTERM and SIGINT (a logout, Ctrl+C in the starting terminal) reach the window as a signal on its own
// thread: the handler only writes a byte into a pipe, a socket notifier reads it in the event loop. Off
// Linux and BSD this does nothing.
class TerminationSignals : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Restores the previous handlers and closes the pipe.
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up.
    bool installed() const { return installed_; }

  signals:
    // A termination signal arrived; the number of the last one.
    void requested(int signal_number);

  private:
    void drain();

    bool installed_ = false;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace mcd::gui
