#pragma once

#include <QObject>

class QWidget;

#include <filesystem>
#include <functional>

namespace mcd::gui {

class CommandContext;
class FileCommands;
class FolderRunCommands;

// Folders and files dropped onto the window: a folder is taken as "Ordner wählen" would take it, a file as
// "Datei wählen" would. While a run is active a drop is refused with a message.
class DropHandler : public QObject {
    Q_OBJECT

  public:
    // Installs itself on the window and makes the window accept drops.
    DropHandler(QWidget& window, CommandContext& context, FolderRunCommands& folders, FileCommands& files);

    // What a drop of this local path does; also the entry for tests.
    void take(const std::filesystem::path& path);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    CommandContext& context_;
    FolderRunCommands& folders_;
    FileCommands& files_;
};

}  // namespace mcd::gui
