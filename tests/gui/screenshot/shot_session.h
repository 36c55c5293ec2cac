#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "gui/main_window.h"
#include "screenshot/shot_data.h"
#include "screenshot/shot_dialogs.h"

namespace mcd::testing {
class StandinProcess;
}

namespace mcd::gui::testing {

// A window size the shots are rendered at; file names end in "-WIDTHxHEIGHT".
struct ShotSize {
    int width = 1080;
    int height = 720;
    std::string suffix() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// A shot has gone wrong (a run did not end as it should): the shot stops, the program reports it.
struct ShotFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One shot function's world: the main window at one size over a data folder of its own (never the real
// one), scripted dialogs, and a stand-in of the service on loopback that answers for the shared inputs.
// The window's client talks to the stand-in without pacing unless a shot sets `interval` first.
class ShotSession {
  public:
    struct Options {
        double interval_seconds = 0;  // the client's pause between requests
    };

    ShotSession(const ShotInputs& inputs, const std::filesystem::path& out, ShotSize size,
                const std::string& name);
    ~ShotSession();
    ShotSession(const ShotSession&) = delete;
    ShotSession& operator=(const ShotSession&) = delete;

    // The window with its stand-in, started on first use; `options` only count before that.
    MainWindow& window();
    // Closes the window and opens a new one over the same data folder and stand-in, as a restart of the
    // program does.
    MainWindow& reopen_window();
    Options& options() { return options_; }
    ShotDialogs& dialogs() { return dialogs_; }
    mcd::testing::StandinProcess& standin();
    const ShotInputs& inputs() const { return inputs_; }
    const ShotSize& size() const { return size_; }
    // The window's data folder (settings, run states, caches).
    const std::filesystem::path& data() const { return data_; }

    // Adds a rule to the stand-in's faults (its file is read again when it changes); the site's redirect
    // is always there.
    void add_fault(const core::Json& rule);

    // Saves the window as OUT/NAME-WIDTHxHEIGHT.png, with `overlay` (a menu or a dialog, a window of its
    // own) drawn where it sits, with a shadow.
    void save(const std::string& name, QWidget* overlay = nullptr);
    // Saves a widget of its own (not the window) as OUT/NAME-WIDTHxHEIGHT.png.
    void save_widget(const std::string& name, QWidget& widget);
    // Moves `dialog` to the window's middle, a third of the way down, and saves both.
    void save_dialog(const std::string& name, QWidget* dialog);
    // The next box titled `title` (a question or a message) is saved over the window as `name`.
    void capture_box(const std::string& title, const std::string& name);
    // The newest visible dialog of the window other than the window itself, or null.
    QWidget* open_dialog() const;

    // Waits until `condition` holds, letting the window work; throws ShotFailure after `timeout_ms`.
    void wait_for(const std::function<bool()>& condition, const std::string& what, int timeout_ms = 60000);
    // Waits until the window's job and its background reads are done.
    void wait_idle(const std::string& what, int timeout_ms = 60000);

  private:
    void start();
    void open_window();
    void write_faults() const;

    const ShotInputs& inputs_;
    std::filesystem::path out_;
    ShotSize size_;
    std::filesystem::path data_;
    std::filesystem::path faults_;
    core::Json fault_rules_;
    Options options_;
    ShotDialogs dialogs_;
    std::unique_ptr<mcd::testing::StandinProcess> standin_;
    std::unique_ptr<MainWindow> window_;
};

// Lets queued layout and paint work happen.
void settle();

}  // namespace mcd::gui::testing
