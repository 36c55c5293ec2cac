// Checks an installed tree from the inside: placed beside the installed program, it runs the same
// resource lookup as the program and asks Qt for the German translations the window loads.
// Prints one line per item and ends with status 1 when something is missing.
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include <filesystem>
#include <iostream>

#include "core/setup/config.h"
#include "core/support/text.h"

int main() {
    bool complete = true;
    for (const char* name : {"logo-256.png", "logo.png"}) {
        const std::filesystem::path path = mcd::core::resource_path(name);
        const bool found = std::filesystem::is_regular_file(path);
        complete = complete && found;
        std::cout << (found ? "Ressource: " : "Ressource fehlt: ") << mcd::support::path_to_utf8(path)
                  << "\n";
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QTranslator translator;
    const bool loaded = translator.load(QStringLiteral("qtbase_de"), folder);
    complete = complete && loaded;
    std::cout << (loaded ? "Übersetzung: " : "Übersetzung fehlt: ") << folder.toStdString()
              << "/qtbase_de.qm\n";
    return complete ? 0 : 1;
}
