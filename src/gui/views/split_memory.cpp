#include "gui/views/split_memory.h"

#include <QTimer>

#include <exception>

#include <fmt/format.h>

#include "core/setup/settings.h"
#include "core/support/logging.h"
#include "gui/widgets/scan_page.h"

namespace mcd::gui {

namespace {
constexpr int SAVE_DELAY_MS = 400;
}

void keep_matrix_height(ScanPage& page, core::AppSettings& settings, const core::SettingsStore& store,
                        const std::string& view_key) {
    if (const auto kept = settings.matrix_heights.find(view_key); kept != settings.matrix_heights.end()) {
        page.set_matrix_height(kept->second);
    }
    auto* delay = new QTimer(&page);
    delay->setSingleShot(true);
    delay->setInterval(SAVE_DELAY_MS);
    QObject::connect(&page, &ScanPage::split_moved, delay, qOverload<>(&QTimer::start));
    QObject::connect(delay, &QTimer::timeout, &page, [&page, &settings, &store, view_key] {
        const int height = page.matrix_height();
        if (height <= 0 || settings.matrix_heights[view_key] == height) {
            return;
        }
        settings.matrix_heights[view_key] = height;
        try {
            store.save(settings);
        } catch (const std::exception& error) {
            support::log_warning(fmt::format("Tabellenaufteilung nicht gespeichert: {}", error.what()));
        }
    });
}

}  // namespace mcd::gui
