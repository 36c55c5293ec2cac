#include "gui/rows/cell_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mcd::gui {
namespace {

std::string repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(CellFormat, LimitsCountCharactersNotBytes) {
    struct Case {
        std::string value;
        bool wrap;
        std::string shown;
    };
    const std::string fifty_six = repeat("ä", 56);
    const std::string fifty_seven = repeat("ä", 57);
    const std::vector<Case> cases = {
        {fifty_six, false, fifty_six},
        {fifty_seven, false, repeat("ä", 55) + "…"},
        {repeat("x", 38), true, repeat("x", 38)},
        // 39 characters go through wrapping; at 14 characters a line the long word is split.
        {repeat("x", 39), true, repeat("x", 14) + "\n" + repeat("x", 14) + "\n" + repeat("x", 11)},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_cell(c.value, c.wrap, 100), c.shown) << c.value;
    }
}

TEST(CellFormat, WrapsAtBlanksAndAfterHyphensWithinTheColumnWidth) {
    // 160 px give 20 characters a line.
    EXPECT_EQ(wrap_width_for(160), 20);
    EXPECT_EQ(wrap_width_for(50), 14);
    const std::string findings = "Microsoft: Trojan:Win32/Wacatac.B!ml; Bkav: W32.AIDetectMalware";
    const std::string wrapped = format_cell(findings, true, 160);
    // A word longer than a line starts on the current line and goes on in the next.
    EXPECT_EQ(wrapped, "Microsoft: Trojan:Wi\nn32/Wacatac.B!ml;\nBkav:\nW32.AIDetectMalware");
    EXPECT_EQ(wrap_text("Heuristik-Erkennung Generisch", 14), "Heuristik-\nErkennung\nGenerisch");
    // Line breaks and tabs in the value count as blanks; blanks at line ends are dropped.
    EXPECT_EQ(wrap_text("eins\nzwei\tdrei   vier", 9), "eins zwei\ndrei\nvier");
    EXPECT_EQ(wrap_text("W32.AIDetectMalware-Variante Trojaner", 14),
              "W32.AIDetectMa\nlware-Variante\nTrojaner");
    EXPECT_EQ(wrap_text("Größenänderung überschritten", 14), "Größenänderung\nüberschritten");
}

TEST(SortKey, NumbersBeforeTextsAndTextsCaseFolded) {
    std::vector<std::string> values = {"abc", "", "100", "Abd", "12,5"};
    std::stable_sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
        return make_sort_key(a) < make_sort_key(b);
    });
    EXPECT_EQ(values, (std::vector<std::string>{"12,5", "100", "", "abc", "Abd"}));

    struct Case {
        std::string value;
        bool is_number;
        double number;
    };
    const std::vector<Case> cases = {
        {" 7 ", true, 7.0},      {"1e3", true, 1000.0}, {"-2,5", true, -2.5}, {"+4", true, 4.0},
        {"3 Dateien", false, 0}, {"0x10", false, 0},    {"nan", false, 0},    {"–", false, 0},
    };
    for (const Case& c : cases) {
        const SortKey key = make_sort_key(c.value);
        EXPECT_EQ(!key.is_text, c.is_number) << c.value;
        if (c.is_number) {
            EXPECT_DOUBLE_EQ(key.number, c.number) << c.value;
        }
    }
    EXPECT_FALSE(make_sort_key("Straße") < make_sort_key("STRASSE"));
    EXPECT_FALSE(make_sort_key("STRASSE") < make_sort_key("Straße"));
}

TEST(RowTip, SummaryThenFindingsAndNothingForPlaceholders) {
    struct Case {
        RowMap row;
        std::string tip;
    };
    const std::vector<Case> cases = {
        {{{"summary", "2 Funde"}, {"findings", "Bkav: X"}}, "2 Funde"},
        {{{"summary", ""}, {"with_findings", "Avast: Y"}}, "Avast: Y"},
        {{{"findings", "Bkav: X; Avast: Y"}}, "Bkav: X; Avast: Y"},
        {{{"summary", "Lauf läuft"}}, ""},
        {{{"findings", "–"}}, ""},
        {{{"findings", "—"}}, ""},
        {{{"engine", "Bkav"}}, ""},
        // The reason an unknown file was not uploaded, alone or after the findings.
        {{{"findings", "–"}, {"skip_reason", "Upload ausgelassen: Die Datei ist leer (0 Byte)."}},
         "Upload ausgelassen: Die Datei ist leer (0 Byte)."},
        {{{"findings", "Kein Bericht"}, {"skip_reason", "Upload ausgelassen: X"}},
         "Kein Bericht\nUpload ausgelassen: X"},
        {{{"findings", "–"}, {"skip_reason", ""}}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(row_tip_text(c.row), c.tip);
    }
}

}  // namespace
}  // namespace mcd::gui
