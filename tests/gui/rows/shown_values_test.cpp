// Dates, run phases and sizes as the window shows them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "gui/rows/cell_text.h"
#include "gui/rows/shown_values.h"

namespace mcd::gui {
namespace {

TEST(ShownValues, EngineDatesPhasesAndSizesInGermanForm) {
    EXPECT_EQ(engine_update_text("20261210"), "10.12.2026");
    EXPECT_EQ(engine_update_text("20260101"), "01.01.2026");
    // Anything that is not a plain date of the service stays as it came.
    for (const char* other : {"", "–", "2026121", "20261310", "20261200", "2026-12-10", "2026121x"}) {
        EXPECT_EQ(engine_update_text(other), other);
    }

    const std::vector<std::pair<std::string, std::string>> phases = {
        {"scan", "EXE-Suche"},
        {"hash", "SHA-256-Berechnung"},
        {"query", "Abfrage"},
        {"quota", "Tageskontingent erreicht"},
        {"analysis", "Analyse"},
        {"completed", "abgeschlossen"},
        {"completed-with-errors", "abgeschlossen mit Fehlern"},
        {"resumed", "fortgesetzt"},
        {"crawl", "Seitensuche"},
        {"", ""},
        {"phase-of-a-later-version", "phase-of-a-later-version"},
    };
    for (const auto& [phase, label] : phases) {
        EXPECT_EQ(phase_label(phase), label) << phase;
    }

    EXPECT_EQ(size_label(0), "0 B");
    EXPECT_EQ(size_label(1023), "1023 B");
    EXPECT_EQ(size_label(1024), "1,0 KB");
    EXPECT_EQ(size_label(2150), "2,1 KB");
    EXPECT_EQ(size_label(1572864), "1,5 MB");
    EXPECT_EQ(with_decimal_comma("1.50 KiB"), "1,50 KiB");
    EXPECT_EQ(with_decimal_comma("Version 2.4.1"), "Version 2,4.1");  // only the first number's point
    EXPECT_EQ(with_decimal_comma("Ende. 3 B"), "Ende. 3 B");
}

TEST(ShownValues, StoredTimesInLocalTime) {
    const char* saved_tz = std::getenv("TZ");
    const std::string saved = saved_tz != nullptr ? saved_tz : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    EXPECT_EQ(shown_time("2026-12-14T09:30:12.123456+00:00"), "14.12.2026, 09:30");
    EXPECT_EQ(shown_time("2026-12-14T09:30:12+02:00"), "14.12.2026, 07:30");
    EXPECT_EQ(shown_time("2026-01-02 10:00:00"), "02.01.2026, 10:00");
    EXPECT_EQ(shown_time(""), "");
    EXPECT_EQ(shown_time("gestern"), "gestern");
    if (saved_tz != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(ShownValues, GermanDatesSortByTime) {
    std::vector<std::string> values = {"02.01.2027, 16:02", "10.12.2026",        "31.12.2026, 23:59",
                                       "01.02.2026",        "10.12.2026, 08:00", "–"};
    std::stable_sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
        return make_sort_key(a) < make_sort_key(b);
    });
    EXPECT_EQ(values, (std::vector<std::string>{"01.02.2026", "10.12.2026", "10.12.2026, 08:00",
                                                "31.12.2026, 23:59", "02.01.2027, 16:02", "–"}));
    double value = 0;
    EXPECT_FALSE(german_date_value("10.12.26", value));
    EXPECT_FALSE(german_date_value("10.12.2026 08:00", value));
    EXPECT_FALSE(german_date_value("1a.12.2026", value));
}

}  // namespace
}  // namespace mcd::gui
