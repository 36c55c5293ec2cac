#include "gui/drop_handler.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "core/support/text.h"
#include "gui/commands/scan_commands.h"
#include "gui/dialogs/dialogs.h"
#include "gui/main_window.h"
#include "gui/text.h"

namespace mcd::gui {

namespace {

// The one local path of a drop; empty for several items or for addresses that are no local files.
std::filesystem::path dropped_path(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().front().isLocalFile()) {
        return {};
    }
    return support::utf8_to_path(to_utf8(data->urls().front().toLocalFile()));
}

}  // namespace

DropHandler::DropHandler(MainWindow& window) : QObject(&window), window_(window) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

bool DropHandler::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (!dropped_path(drag->mimeData()).empty()) {
            drag->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::filesystem::path path = dropped_path(drop->mimeData());
        if (!path.empty()) {
            drop->acceptProposedAction();
            take(path);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DropHandler::take(const std::filesystem::path& path) {
    if (window_.work().busy()) {
        window_.dialogs().warning(
            "Ablegen nicht möglich",
            "Während ein Lauf aktiv ist, werden keine Ordner oder Dateien übernommen. Bitte "
            "das Ende des Laufs abwarten oder ihn abbrechen.",
            &window_);
        return;
    }
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        window_.scan_commands().take_folder(path);
    } else if (std::filesystem::is_regular_file(path, error)) {
        window_.take_dropped_file(path);
    }
}

}  // namespace mcd::gui
