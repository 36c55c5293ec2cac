#include "screenshot/shot_session.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <fmt/format.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/setup/config.h"
#include "gui/state/work_controller.h"
#include "standin_process.h"

namespace mcd::gui::testing {

namespace fs = std::filesystem;

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

ShotSession::ShotSession(const ShotInputs& inputs, const fs::path& out, ShotSize size,
                         const std::string& name)
    : inputs_(inputs),
      out_(out),
      size_(size),
      data_(inputs.root / "sessions" / (name + "-" + size.suffix())) {}

ShotSession::~ShotSession() {
    if (window_) {
        settle();
        window_->close_window();
        window_.reset();
    }
    standin_.reset();
    std::error_code ec;
    fs::remove_all(data_, ec);
}

void ShotSession::start() {
    fs::remove_all(data_);
    fs::create_directories(data_);
    faults_ = data_ / "faults.json";
    std::ifstream site_faults(inputs_.site_faults, std::ios::binary);
    fault_rules_ = core::Json::parse(site_faults);
    write_faults();
    standin_ = std::make_unique<mcd::testing::StandinProcess>(MCD_VT_STANDIN_BINARY, data_ / "standin",
                                                              mcd::testing::StandinOptions()
                                                                  .with_fixture(inputs_.fixture)
                                                                  .with_faults(faults_)
                                                                  .with_site(inputs_.site)
                                                                  .with_polls_to_complete(1));
    setenv("MCD_DATA_DIR", (data_ / "daten").c_str(), 1);
    for (const auto key_name : core::API_KEY_NAMES) {
        unsetenv(std::string(key_name).c_str());
    }
    setenv("VT_API_KEY", standin_->api_key().c_str(), 1);
    setenv("MCD_VT_API_BASE", standin_->base_url().c_str(), 1);
    setenv("MCD_CA_BUNDLE", standin_->ca_path().c_str(), 1);
    setenv("MCD_DEV_MIN_INTERVAL", fmt::format("{}", options_.interval_seconds).c_str(), 1);

    open_window();
}

void ShotSession::open_window() {
    MainWindowOptions options;
    options.dialogs = &dialogs_;
    window_ = std::make_unique<MainWindow>(std::move(options));
    dialogs_.set_main_window(window_.get());
    // Vendor texts need a sender; the screenshots' author is a made-up one.
    window_->settings().author_name = "Erika Muster";
    window_->resize(size_.width, size_.height);
    window_->show();
    settle();
    wait_idle("Start des Fensters");
}

void ShotSession::write_faults() const {
    const fs::path temporary = faults_.string() + ".neu";
    std::ofstream(temporary, std::ios::binary) << fault_rules_.dump(2);
    fs::rename(temporary, faults_);  // whole, so that the stand-in never reads half a file
}

void ShotSession::add_fault(const core::Json& rule) {
    window();
    fault_rules_.push_back(rule);
    write_faults();
}

MainWindow& ShotSession::reopen_window() {
    window();
    settle();
    window_->close_window();
    window_.reset();
    open_window();
    return *window_;
}

MainWindow& ShotSession::window() {
    if (!window_) {
        start();
    }
    return *window_;
}

mcd::testing::StandinProcess& ShotSession::standin() {
    window();
    return *standin_;
}

namespace {

void write_png(const QImage& image, const fs::path& file) {
    const bool ok = image.save(QString::fromStdString(file.string()), "PNG");
    std::printf("%s %s\n", ok ? "geschrieben:" : "FEHLER beim Schreiben:", file.string().c_str());
    if (!ok) {
        throw ShotFailure("PNG nicht geschrieben: " + file.string());
    }
}

}  // namespace

void ShotSession::save(const std::string& name, QWidget* overlay) {
    MainWindow& shown = window();
    settle();
    QImage image = shown.grab().toImage();
    if (overlay != nullptr) {
        QPainter painter(&image);
        const QPoint at = overlay->mapToGlobal(QPoint(0, 0)) - shown.mapToGlobal(QPoint(0, 0));
        painter.fillRect(QRect(at + QPoint(4, 4), overlay->size()), QColor(0, 0, 0, 60));
        painter.drawPixmap(at, overlay->grab());
    }
    write_png(image, out_ / (name + "-" + size_.suffix() + ".png"));
}

void ShotSession::save_widget(const std::string& name, QWidget& widget) {
    settle();
    write_png(widget.grab().toImage(), out_ / (name + "-" + size_.suffix() + ".png"));
}

void ShotSession::save_dialog(const std::string& name, QWidget* dialog) {
    if (dialog == nullptr) {
        throw ShotFailure("Kein Dialog offen für " + name);
    }
    settle();  // the dialog's own layout first, so that its size is final
    MainWindow& shown = window();
    const QSize size = dialog->size();
    dialog->move(
        shown.mapToGlobal(QPoint((shown.width() - size.width()) / 2, (shown.height() - size.height()) / 3)));
    save(name, dialog);
}

void ShotSession::capture_box(const std::string& title, const std::string& name) {
    dialogs_.capture(title, [this, name](QWidget& box) { save_dialog(name, &box); });
}

QWidget* ShotSession::open_dialog() const {
    if (!window_) {
        return nullptr;
    }
    QWidget* newest = nullptr;
    for (QDialog* dialog : window_->findChildren<QDialog*>()) {
        if (dialog->isVisible()) {
            newest = dialog;
        }
    }
    return newest;
}

void ShotSession::wait_for(const std::function<bool()>& condition, const std::string& what, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms) {
            throw ShotFailure(fmt::format("Zeitüberschreitung nach {} ms: {}", timeout_ms, what));
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    settle();
}

void ShotSession::wait_idle(const std::string& what, int timeout_ms) {
    MainWindow& shown = window();
    wait_for([&shown] { return !shown.work().busy(); }, what, timeout_ms);
}

}  // namespace mcd::gui::testing
