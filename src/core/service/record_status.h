#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace mcd::core {

// Where a record of a folder or website run stands, saved as its word ("pending", "uploaded", "warning",
// "clean", "unknown", "error"). A word the program does not know (a file from elsewhere) is kept as it
// was read and written back the same, and shown as it is.
class RecordStatus {
  public:
    enum Kind : std::uint8_t { pending, uploaded, warning, clean, unknown, error, other };

    RecordStatus() = default;
    RecordStatus(Kind kind) : kind_(kind == other ? pending : kind) {}  // NOLINT: a kind is a status
    // From a stored word; the empty word is "pending".
    static RecordStatus from_word(std::string_view word);
    RecordStatus(const char* word) : RecordStatus(from_word(word)) {}         // NOLINT: the stored words
    RecordStatus(const std::string& word) : RecordStatus(from_word(word)) {}  // NOLINT: the stored words

    Kind kind() const { return kind_; }
    std::string_view word() const;
    // The German label of folder and of website tables ("Mit Befund", …); another word as it is.
    std::string folder_label() const;
    std::string website_label() const;
    // "clean", "warning" and "unknown": no further request is needed.
    bool settled() const { return kind_ == clean || kind_ == warning || kind_ == unknown; }

    bool operator==(const RecordStatus&) const = default;

  private:
    Kind kind_ = pending;
    std::string other_;  // the word, for Kind::other
};

std::ostream& operator<<(std::ostream& out, const RecordStatus& status);

// The one display order of records, for the runs' results, the command line and every table: by status
// (warning, error, uploaded, unknown, clean, then any other status such as pending), then more detections
// first, then the case-folded name (the local path of a folder record, the file name of a website record).
struct DisplayKey {
    int rank = 0;  // display_rank of the status
    std::size_t detections = 0;
    std::string name;  // case-folded
};
int display_rank(const RecordStatus& status);
bool shown_before(const DisplayKey& a, const DisplayKey& b);

}  // namespace mcd::core
