#include "core/service/record_status.h"

#include <array>
#include <ostream>
#include <utility>

namespace mcd::core {

namespace {

struct Names {
    RecordStatus::Kind kind;
    std::string_view word;
    const char* folder_label;
    const char* website_label;
    int rank;
};

constexpr std::array<Names, 6> NAMES = {{
    {RecordStatus::pending, "pending", "Ausstehend", "Ausstehend", 9},
    {RecordStatus::uploaded, "uploaded", "Hochgeladen – Analyse läuft", "Hochgeladen – Analyse läuft", 2},
    {RecordStatus::warning, "warning", "Warnung", "Meldung", 0},
    {RecordStatus::clean, "clean", "Ohne Warnung", "Ohne Befund", 4},
    {RecordStatus::unknown, "unknown", "VirusTotal unbekannt", "Unbekannt", 3},
    {RecordStatus::error, "error", "Fehler", "Fehler", 1},
}};

const Names* names_of(RecordStatus::Kind kind) {
    for (const Names& names : NAMES) {
        if (names.kind == kind) {
            return &names;
        }
    }
    return nullptr;
}

}  // namespace

RecordStatus RecordStatus::from_word(std::string_view word) {
    if (word.empty()) {
        return RecordStatus();
    }
    for (const Names& names : NAMES) {
        if (names.word == word) {
            return RecordStatus(names.kind);
        }
    }
    RecordStatus status;
    status.kind_ = other;
    status.other_ = std::string(word);
    return status;
}

std::string_view RecordStatus::word() const {
    const Names* names = names_of(kind_);
    return names != nullptr ? names->word : std::string_view(other_);
}

std::string RecordStatus::folder_label() const {
    const Names* names = names_of(kind_);
    return names != nullptr ? std::string(names->folder_label) : other_;
}

std::string RecordStatus::website_label() const {
    const Names* names = names_of(kind_);
    return names != nullptr ? std::string(names->website_label) : other_;
}

std::ostream& operator<<(std::ostream& out, const RecordStatus& status) {
    return out << status.word();
}

int display_rank(const RecordStatus& status) {
    const Names* names = names_of(status.kind());
    return names != nullptr ? names->rank : 9;
}

bool shown_before(const DisplayKey& a, const DisplayKey& b) {
    if (a.rank != b.rank) {
        return a.rank < b.rank;
    }
    if (a.detections != b.detections) {
        return a.detections > b.detections;
    }
    return a.name < b.name;
}

}  // namespace mcd::core
