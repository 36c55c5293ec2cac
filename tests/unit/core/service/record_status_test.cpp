#include "core/service/record_status.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "core/folder_workflow/run_records.h"
#include "core/website_workflow/run_records.h"

namespace mcd::core {
namespace {

// The stored words are read and written back as they are, a foreign word too; the labels are the
// tables' German ones.
TEST(RecordStatus, WordsAndLabels) {
    struct Case {
        const char* word;
        RecordStatus::Kind kind;
        const char* folder;
        const char* website;
    };
    const Case cases[] = {
        {"pending", RecordStatus::pending, "Ausstehend", "Ausstehend"},
        {"uploaded", RecordStatus::uploaded, "Hochgeladen – Analyse läuft", "Hochgeladen – Analyse läuft"},
        {"warning", RecordStatus::warning, "Warnung", "Meldung"},
        {"clean", RecordStatus::clean, "Ohne Warnung", "Ohne Befund"},
        {"unknown", RecordStatus::unknown, "VirusTotal unbekannt", "Unbekannt"},
        {"error", RecordStatus::error, "Fehler", "Fehler"},
        {"später", RecordStatus::other, "später", "später"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const RecordStatus status = RecordStatus::from_word(c.word);
        EXPECT_EQ(status.kind(), c.kind);
        EXPECT_EQ(status.word(), c.word);
        EXPECT_EQ(status.folder_label(), c.folder);
        EXPECT_EQ(status.website_label(), c.website);

        FolderFileResult folder;
        folder.status = status;
        EXPECT_EQ(FolderFileResult::from_dict(folder.as_dict()).status, status);
        WebsiteFileResult website;
        website.status = status;
        EXPECT_EQ(WebsiteFileResult::from_dict(website.as_dict()).status, status);
    }
    EXPECT_EQ(RecordStatus::from_word(""), RecordStatus::pending);
    EXPECT_NE(RecordStatus::from_word("später"), RecordStatus::from_word("früher"));
}

// One order for results, command line and tables: status, more detections, name; a foreign word and
// "pending" after the known ones.
TEST(RecordStatus, TheDisplayOrder) {
    std::vector<DisplayKey> keys;
    for (const char* word : {"pending", "clean", "später", "unknown", "uploaded", "error", "warning"}) {
        keys.push_back({display_rank(RecordStatus::from_word(word)), 0, word});
    }
    keys.push_back({display_rank(RecordStatus::warning), 3, "b"});
    keys.push_back({display_rank(RecordStatus::warning), 3, "a"});
    std::stable_sort(keys.begin(), keys.end(), shown_before);
    std::vector<std::string> names;
    for (const DisplayKey& key : keys) {
        names.push_back(key.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "warning", "error", "uploaded", "unknown", "clean",
                                               "pending", "später"}));
}

}  // namespace
}  // namespace mcd::core
