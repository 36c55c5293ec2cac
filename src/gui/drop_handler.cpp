#include "gui/drop_handler.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <QWidget>
#include "core/support/text.h"
#include "gui/dialogs/dialogs.h"

#include "gui/commands/command_context.h"
#include "gui/commands/file_commands.h"
#include "gui/commands/folder_run_commands.h"
#include "gui/dialogs/dialogs.h"
#include "gui/state/work_controller.h"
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

DropHandler::DropHandler(QWidget& window, CommandContext& context, FolderRunCommands& folders,
                         FileCommands& files)
    : QObject(&window), context_(context), folders_(folders), files_(files) {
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
    if (context_.work.busy()) {
        context_.dialogs.warning(
            "Ablegen nicht möglich",
            "Während ein Lauf aktiv ist, werden keine Ordner oder Dateien übernommen. Bitte "
            "das Ende des Laufs abwarten oder ihn abbrechen.",
            context_.parent());
        return;
    }
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        folders_.take_folder(path);
    } else if (std::filesystem::is_regular_file(path, error)) {
        files_.take_file(path);
    }
}

}  // namespace mcd::gui
