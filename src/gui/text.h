#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

namespace mcd::gui {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string to_utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace mcd::gui
