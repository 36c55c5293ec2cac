// How long the window takes to come up, and what it costs while it sits idle with its 100 ms pump.
//   bench_gui_window_start [IDLE_SECONDS]   (offscreen unless QT_QPA_PLATFORM says otherwise; default 10 s)
// Start: construct the main window, show it, process events until it is exposed, then one posted event's
// round trip through the event loop (the window answers). Idle: CPU time of the process over the idle
// period (getrusage) against the wall time. The reference is a bare QMainWindow with one label, measured
// the same way in the same run.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/setup/config.h"
#include "gui/dialogs/qt_dialogs.h"
#include "gui/main_window.h"
#include "gui/main_window_crash.h"
#include "gui/style/styles.h"

namespace {

using namespace mcd::gui;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Shows the window and waits until it is exposed and the event loop answers a posted call.
void until_responsive(QWidget& window) {
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    bool answered = false;
    QMetaObject::invokeMethod(
        &window, [&answered] { answered = true; }, Qt::QueuedConnection);
    while (!answered) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Milliseconds from construction to a responsive window: first (cold) run and the median of the others.
std::pair<double, double> start_ms(const std::function<std::unique_ptr<QWidget>()>& make, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QWidget> window = make();
        until_responsive(*window);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        window.reset();
        QApplication::processEvents();
    }
    const double first = times.front();
    std::vector<double> warm(times.begin() + 1, times.end());
    std::sort(warm.begin(), warm.end());
    return {first, warm.empty() ? first : warm[warm.size() / 2]};
}

// Percent of one core the process used while the window sat idle for `seconds`.
double idle_cpu_percent(QWidget& window, double seconds) {
    until_responsive(window);
    QApplication::processEvents();
    const double cpu_before = cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), qApp, &QCoreApplication::quit);
    QApplication::exec();
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    return (cpu_seconds() - cpu_before) / elapsed * 100.0;
}

std::unique_ptr<QWidget> bare_window() {
    auto window = std::make_unique<QMainWindow>();
    window->setGeometry(0, 0, 1424, 965);
    window->setCentralWidget(new QLabel(QStringLiteral("Referenz")));
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    const double idle_seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MCD_QA_WINDOWED", "1", 1);
    for (const auto name : mcd::core::API_KEY_NAMES) {
        unsetenv(std::string(name).c_str());
    }
    std::string data_template = (std::filesystem::temp_directory_path() / "mcd-bench-window-XXXXXX").string();
    const char* data_dir = mkdtemp(data_template.data());
    if (data_dir == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("MCD_DATA_DIR", data_dir, 1);

    int qt_argc = 1;
    GuiApplication app(qt_argc, argv);
    install_german_translation(app);
    install_styles(app);
    QtDialogs dialogs;
    const auto main_window = [&dialogs]() -> std::unique_ptr<QWidget> {
        MainWindowOptions options;
        options.dialogs = &dialogs;
        return std::make_unique<MainWindow>(std::move(options));
    };

    constexpr int ROUNDS = 7;
    // The reference goes first, so the window's figures never profit from what it warmed up.
    const auto [bare_first, bare_median] = start_ms(bare_window, ROUNDS);
    const auto [window_first, window_median] = start_ms(main_window, ROUNDS);
    std::printf("Start bis Fenster sichtbar und bedienbar (%d Läufe, offscreen):\n", ROUNDS);
    std::printf("  Hauptfenster   erster Lauf %7.1f ms   Median danach %7.1f ms\n", window_first,
                window_median);
    std::printf("  Referenz       erster Lauf %7.1f ms   Median danach %7.1f ms\n", bare_first, bare_median);
    std::printf("  Verhältnis (Median) %.2f × Referenz\n\n", window_median / bare_median);

    std::printf("Leerlauf über %.0f s (Pumpe alle 100 ms):\n", idle_seconds);
    double window_cpu = 0;
    {
        std::unique_ptr<QWidget> window = main_window();
        window_cpu = idle_cpu_percent(*window, idle_seconds);
    }
    double bare_cpu = 0;
    {
        std::unique_ptr<QWidget> window = bare_window();
        bare_cpu = idle_cpu_percent(*window, idle_seconds);
    }
    std::printf("  Hauptfenster   CPU %.3f %%   (Ziel < 0.5 %%)\n", window_cpu);
    std::printf("  Referenz       CPU %.3f %%\n", bare_cpu);
    std::printf("  Differenz      %+.3f Prozentpunkte\n", window_cpu - bare_cpu);

    std::error_code ec;
    std::filesystem::remove_all(data_dir, ec);
    return 0;
}
