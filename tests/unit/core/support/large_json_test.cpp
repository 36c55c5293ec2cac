#include "core/support/large_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace mcd::support {
namespace {

namespace fs = std::filesystem;

// nlohmann's own parser is the reference: same values, same member order, same number kinds.
TEST(ParseJsonLinear, GivesWhatTheStandardParserGives) {
    const std::vector<std::string> texts = {
        R"({"b": 1, "a": [true, false, null], "c": {"z": -5, "y": 2.5, "x": 18446744073709551615}})",
        R"({"k": "Prüfung \"zitiert\" \\ \n \u00e4 \ud83d\ude00", "": ""})",
        R"({"twice": 1, "other": 2, "twice": 3})",  // a repeated name keeps its first place, last value
        R"([1, {"a": {}}, [], "x"])",
        R"("just text")",
        R"(0)",
        // A large object goes through the name index instead of direct look-ups.
        [] {
            std::string text = "{";
            for (int i = 0; i < 60; ++i) {
                text += "\"k" + std::to_string(59 - i) + "\": " + std::to_string(i) + ",";
            }
            return text + "\"k7\": \"again\"}";
        }(),
    };
    for (const std::string& text : texts) {
        const auto linear = parse_json_linear(text);
        ASSERT_TRUE(linear.has_value()) << text;
        const Json reference = Json::parse(text);
        EXPECT_EQ(dump_json(*linear), dump_json(reference)) << text;
        EXPECT_EQ(*linear, reference) << text;
    }
}

TEST(ParseJsonLinear, RefusesWhatIsNotJson) {
    for (const char* text :
         {"", "{", R"({"a": 1,})", R"({"a" 1})", "[1 2]", "{\"a\": \"\xff\"}", "nul", R"({"a": 1} x)"}) {
        EXPECT_FALSE(parse_json_linear(text).has_value()) << text;
        EXPECT_FALSE(parse_json_string(text).has_value()) << text;
    }
    EXPECT_EQ(parse_json_string(R"("a\tb\u00fc")"), "a\tb\u00fc");
    EXPECT_FALSE(parse_json_string("12").has_value());
}

// Where the two parsers could part (numbers beyond 64 bits or beyond a double, signed zeros, deep nesting,
// odd escapes and bytes), the linear reader takes the standard parser's verdict and value: a file that
// one of them reads is never damaged to the other. The first text is an input that fuzzing found.
TEST(ParseJsonLinear, TakesTheStandardParsersVerdictOnEveryInput) {
    const std::vector<std::string> texts = {
        "77777777777777777777",
        R"({"n": 18446744073709551616, "m": -9223372036854775809, "k": 123456789012345678901234567890})",
        R"([-0, -0.0, 0e5, 1E+2, 1e400, -1e400, 1e-400, 0.000000000000000000000000000001])",
        R"([9223372036854775807, -9223372036854775808, 18446744073709551615, -1])",
        std::string(2000, '[') + std::string(2000, ']'),
        R"({"a": "\ud800"})",
        R"({"a": "\udc00\ud800"})",
        R"(["\u0000", "\/"])",
        "[1]\n",
        " \t\r\n{} ",
        "\xef\xbb\xbf{}",
        "[01]",
        "[1.]",
        "[.5]",
        "[+1]",
        "[1e]",
        "[\"a\tb\"]",
        std::string("{\"a\": 1}\0", 9),
    };
    for (const std::string& text : texts) {
        const auto linear = parse_json_linear(text);
        const auto reference = parse_json(text);
        ASSERT_EQ(linear.has_value(), reference.has_value()) << text.substr(0, 80);
        if (reference) {
            EXPECT_EQ(dump_json(*linear), dump_json(*reference)) << text.substr(0, 80);
        }
    }
    // The same inside a file that is read piece by piece.
    const testing::TempDir temp;
    const fs::path path = temp / "big.json";
    testing::write_file(path,
                        R"({"a": 77777777777777777777, "records": {"x": {"size": 18446744073709551616}}})");
    const auto from_file = read_json_file_linear(path);
    ASSERT_TRUE(from_file.has_value());
    EXPECT_EQ(dump_json(*from_file), dump_json(*parse_json(testing::read_file(path))));
}

// A file of several megabytes whose pieces cross the reader's block boundaries at every kind of place:
// inside strings, right after a backslash, between brackets.
Json tricky_document() {
    Json document = Json::object();
    document["first"] = "x";
    Json records = Json::object();
    for (int i = 0; i < 3000; ++i) {
        Json record = Json::object();
        record["text"] = std::string(static_cast<std::size_t>(i % 97), '\\') + "\"}]{[," +
                         std::string(static_cast<std::size_t>(i % 13), ' ') + "ä";
        record["list"] = Json::array({i, -i, i * 0.5, nullptr, Json::object(), Json::array()});
        record["nested"] = Json::object({{"deep", Json::array({Json::object({{"}", "]"}})})}});
        record["padding"] = std::string(static_cast<std::size_t>(500 + i % 1000), 'p');
        records[std::string("r").append(std::to_string(i))] = std::move(record);
    }
    document["records"] = std::move(records);
    document["list"] = Json::array({1, "zwei", Json::object({{"drei", 3}})});
    document["last"] = Json::object();
    return document;
}

TEST(ReadJsonFileLinear, ReadsLargeFilesInBothLayoutsAsTheStandardParserDoes) {
    testing::TempDir dir;
    const Json document = tricky_document();
    for (const JsonLayout layout : {JsonLayout::indented, JsonLayout::one_line}) {
        const std::string text = dump_json(document, layout);
        ASSERT_GT(text.size(), std::size_t{3} << 20);
        testing::write_file(dir / "big.json", text);
        const auto read = read_json_file_linear(dir / "big.json");
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(dump_json(*read), dump_json(document));
    }
}

// The scanner crosses strings and the text between them in jumps; escapes, quotes and brackets inside
// strings must be seen wherever a read block ends, so a value is moved across the first block boundary
// (64 KiB) byte by byte.
TEST(ReadJsonFileLinear, EscapesAndBracketsInStringsAreSeenAcrossEveryBlockBoundary) {
    testing::TempDir dir;
    const std::string tricky = R"("a\\\"b\\ {}[]\\\\\" \u00e4 ]}")";
    for (std::size_t shift = 0; shift < 40; ++shift) {
        SCOPED_TRACE(shift);
        std::string text = "{\"pad\": \"";
        text.append(65536 - 20 + shift, 'x');
        text += "\", \"records\": {\"k\": [";
        text += tricky;
        text += ", {\"v\": ";
        text += tricky;
        text += "}]}, \"last\": ";
        text += tricky;
        text += "}";
        testing::write_file(dir / "shifted.json", text);
        const auto read = read_json_file_linear(dir / "shifted.json");
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, Json::parse(text));
    }
}

TEST(ReadJsonFileLinear, DamagedFilesReadAsNothing) {
    testing::TempDir dir;
    const std::string good = dump_json(tricky_document());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"cut before the last brace", good.substr(0, good.rfind('}'))},
        {"text after the object", good + "{}"},
        {"a broken record", R"({"records": {"a": {"x": 1}, "b": {"x": }}, "z": 1})"},
        {"a broken member", R"({"a": tru, "b": 1})"},
        {"a missing colon", R"({"a" 1})"},
        // Names are checked as strictly as values: raw control characters and broken UTF-8, at the top
        // and in an expanded member.
        {"a control character in a name", "{\"auto\x1fmatic\": 15}"},
        {"a control character in an item name", "{\"records\": {\"a\tb\": 1}}"},
        {"broken UTF-8 in a name", "{\"gr\xc3\": 1}"},
        {"not json", "Hallo"},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) {
        testing::write_file(dir / "bad.json", text);
        EXPECT_FALSE(read_json_file_linear(dir / "bad.json").has_value()) << name;
    }
    EXPECT_FALSE(read_json_file_linear(dir / "missing.json").has_value());
    // Values other than objects are read whole.
    testing::write_file(dir / "list.json", " [1, {\"a\": 2}]\n");
    EXPECT_EQ(read_json_file_linear(dir / "list.json"), Json::parse("[1, {\"a\": 2}]"));
    testing::write_file(dir / "empty-object.json", "{ }");
    EXPECT_EQ(read_json_file_linear(dir / "empty-object.json"), Json::object());
    testing::write_file(dir / "names.json",
                        "{\"gr\xc3\xbc\xc3\x9f"
                        "e\": {\"\\u00e4\": 1}}");
    EXPECT_EQ(read_json_file_linear(dir / "names.json"), Json::parse("{\"gr\xc3\xbc\xc3\x9f"
                                                                     "e\": {\"\xc3\xa4\": 1}}"));
}

TEST(VisitJsonObject, HandsOutMembersAndTheItemsOfExpandedOnesAndStopsWhenAsked) {
    const std::string text =
        R"({"head": {"a": [1, "}"]}, "records": {"k1": {"v": "\"{"}, "k\"2": [2]}, "list": ["x", 3], )"
        R"("tail": null})";
    std::vector<std::string> seen;
    JsonObjectVisitor visitor;
    visitor.expand = [](std::string_view key) { return key != "head"; };
    visitor.member = [&](std::string_view key, std::string_view raw) {
        seen.push_back(std::string(key) + "=" + std::string(raw));
        return true;
    };
    visitor.open = [&](std::string_view key, char bracket) {
        seen.push_back(std::string(key) + bracket);
        return true;
    };
    visitor.item = [&](std::string_view key, std::string_view item_key, std::string_view raw) {
        seen.push_back(std::string(key) + "." + std::string(item_key) + "=" + std::string(raw));
        return true;
    };
    visitor.close = [&](std::string_view key) {
        seen.push_back(std::string(key) + " end");
        return true;
    };
    EXPECT_EQ(visit_json_object_text(text, visitor), JsonVisit::complete);
    EXPECT_THAT(seen, ::testing::ElementsAre(R"(head={"a": [1, "}"]})", "records{",
                                             R"(records.k1={"v": "\"{"})", "records.k\"2=[2]", "records end",
                                             "list[", "list.=\"x\"", "list.=3", "list end", "tail=null"));

    seen.clear();
    visitor.open = [&](std::string_view key, char) { return key != "records"; };
    EXPECT_EQ(visit_json_object_text(text, visitor), JsonVisit::stopped);
    EXPECT_THAT(seen, ::testing::ElementsAre(R"(head={"a": [1, "}"]})"));

    EXPECT_EQ(visit_json_object_text("[1]", visitor), JsonVisit::malformed);
    EXPECT_EQ(visit_json_object_text(R"({"a": [1, 2)", visitor), JsonVisit::malformed);
}

TEST(OneLineJson, JoinsAnIndentedTextIntoTheSameValue) {
    const Json document = tricky_document()["records"]["r42"];
    const std::string line = one_line_json(dump_json(document));
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(Json::parse(line), document);
}

}  // namespace
}  // namespace mcd::support
