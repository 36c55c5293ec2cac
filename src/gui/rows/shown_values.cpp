#include "gui/rows/shown_values.h"

#include <array>
#include <cctype>
#include <utility>

#include "core/service/models.h"
#include "core/support/time_text.h"

namespace mcd::gui {

namespace {

bool all_digits(std::string_view text) {
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return !text.empty();
}

int number_of(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string engine_update_text(std::string_view update) {
    if (update.size() != 8 || !all_digits(update)) {
        return std::string(update);
    }
    const int month = number_of(update.substr(4, 2));
    const int day = number_of(update.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return std::string(update);
    }
    std::string text;
    text += update.substr(6, 2);
    text += '.';
    text += update.substr(4, 2);
    text += '.';
    text += update.substr(0, 4);
    return text;
}

std::string shown_time(std::string_view iso_time) {
    if (iso_time.empty()) {
        return {};
    }
    const auto moment = support::parse_iso(iso_time);
    return moment ? support::format_local(*moment, "%d.%m.%Y, %H:%M") : std::string(iso_time);
}

std::string phase_label(std::string_view phase) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> LABELS = {{
        {"scan", "EXE-Suche"},
        {"hash", "SHA-256-Berechnung"},
        {"query", "Abfrage"},
        {"upload", "Upload"},
        {"analysis", "Analyse"},
        {"quota", "Tageskontingent erreicht"},
        {"completed", "abgeschlossen"},
        {"completed-with-errors", "abgeschlossen mit Fehlern"},
        {"resumed", "fortgesetzt"},
        {"crawl", "Seitensuche"},
        {"download", "Download"},
        {"running", "läuft"},
    }};
    for (const auto& [word, label] : LABELS) {
        if (word == phase) {
            return std::string(label);
        }
    }
    return std::string(phase);
}

std::string size_label(std::uint64_t bytes) {
    return with_decimal_comma(core::size_text(bytes));
}

std::string with_decimal_comma(std::string text) {
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i - 1])) != 0 &&
            std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0) {
            text[i] = ',';
            break;
        }
    }
    return text;
}

bool german_date_value(std::string_view text, double& value) {
    // "DD.MM.YYYY" with an optional ", HH:MM".
    if (text.size() != 10 && text.size() != 17) {
        return false;
    }
    if (text[2] != '.' || text[5] != '.' || !all_digits(text.substr(0, 2)) ||
        !all_digits(text.substr(3, 2)) || !all_digits(text.substr(6, 4))) {
        return false;
    }
    long long number = number_of(text.substr(6, 4));
    number = number * 100 + number_of(text.substr(3, 2));
    number = number * 100 + number_of(text.substr(0, 2));
    int hour = 0;
    int minute = 0;
    if (text.size() == 17) {
        if (text.substr(10, 2) != ", " || text[14] != ':' || !all_digits(text.substr(12, 2)) ||
            !all_digits(text.substr(15, 2))) {
            return false;
        }
        hour = number_of(text.substr(12, 2));
        minute = number_of(text.substr(15, 2));
    }
    value = static_cast<double>((number * 100 + hour) * 100 + minute);
    return true;
}

}  // namespace mcd::gui
