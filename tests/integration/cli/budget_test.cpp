// The request budget on the command line: --plan sends nothing and writes nothing, a run announces its
// forecast and compares it with what it sent, --quota shows the service's count and raises the local one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include <nlohmann/json.hpp>

#include "integration/cli/folder_test_env.h"

namespace mcd::testing {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Json = nlohmann::json;

// A key that must never show up anywhere but in the request header.
const std::string CANARY_KEY = "c0ffee5ec2e7c0ffee5ec2e7c0ffee5ec2e7c0ffee5ec2e7c0ffee5ec2e7abcd";

// Every file below a folder with its content, except the program's own log that every start appends to.
std::map<std::string, std::string> contents_below(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        // The logs, and the data folder's lock, which every start holds and which names its process.
        if (relative.rfind("logs", 0) == 0 || relative == "app.instance") {
            continue;
        }
        files[relative] = entry.is_regular_file() ? read_file(entry.path()) : std::string("<Ordner>");
    }
    return files;
}

class BudgetTest : public ::testing::Test {
  protected:
    void start(StandinOptions options = StandinOptions()) {
        standin.reset();
        standin = std::make_unique<StandinProcess>(
            MCD_STANDIN_PATH, dir / "standin",
            options.with_fixture(fs::path(MCD_TEST_DATA_DIR) / "standin" / "fixture.json")
                .with_faults(dir / "faults.json")
                .with_polls_to_complete(2));
        fs::create_directories(data_dir());
    }

    fs::path data_dir() const { return dir / "data"; }
    fs::path project() const { return dir / "Projekt"; }

    ProcessResult run(const std::vector<std::string>& args) const {
        ProcessOptions options;
        options.env = {{"LOCALAPPDATA", (dir / "local").string()},
                       {"MCD_DEV_RETRY_PAUSE", "0"},
                       {"MCD_DATA_DIR", data_dir().string()},
                       {"MCD_VT_API_BASE", standin->base_url()},
                       {"MCD_CA_BUNDLE", standin->ca_path().string()},
                       {"MCD_DEV_MIN_INTERVAL", "0.05"},
                       {"VT_API_KEY", standin->api_key()},
                       {"VIRUSTOTAL_API_KEY", std::nullopt},
                       {"VIRUS_TOTAL_API_KEY", std::nullopt}};
        return run_process(MCD_PROGRAM_PATH, args, options);
    }

    void write_quota(long long requests) const {
        write_file(
            data_dir() / "vt-api-quota.json",
            "{\"date_utc\": \"" + utc_today() + "\", \"requests\": " + std::to_string(requests) + "}\n");
    }
    static std::string utc_today() {
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        gmtime_r(&now, &parts);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
        return text;
    }
    long long quota_count() const {
        return Json::parse(read_file(data_dir() / "vt-api-quota.json"))["requests"].get<long long>();
    }

    TempDir dir;
    std::unique_ptr<StandinProcess> standin;
};

// The range a comparison line states: "…; vorhergesagt: 12 bis 144.016." or "…; vorhergesagt: 6."
std::pair<long long, long long> stated_range(const std::string& text) {
    const auto number = [](std::string digits) {
        std::erase(digits, '.');
        return std::stoll(digits);
    };
    const auto said = text.find("vorhergesagt: ");
    std::string tail = text.substr(said + 14, text.find('\n', said) - said - 14);
    tail.pop_back();  // the full stop
    const auto bis = tail.find(" bis ");
    if (bis == std::string::npos) {
        return {number(tail), number(tail)};
    }
    return {number(tail.substr(0, bis)), number(tail.substr(bis + 5))};
}

TEST_F(BudgetTest, PlanSendsNothingWritesNothingAndMatchesTheRun) {
    start();
    make_sample_tree(project());
    // A fresh data folder: the plan creates nothing in it either.
    const auto fresh = contents_below(data_dir());
    const ProcessResult first_plan = run({"--folder", project().string(), "--plan"});
    EXPECT_EQ(first_plan.status, 0) << first_plan.err;
    EXPECT_TRUE(standin->requests().empty());
    EXPECT_EQ(contents_below(data_dir()), fresh);
    // 8 files, 6 contents, none known yet: one look-up each.
    EXPECT_THAT(first_plan.out, StartsWith("Voraussichtlich 6 Anfragen; heute frei: 480; etwa 1 Tag\n"));
    EXPECT_THAT(first_plan.out, HasSubstr("; 8 EXE-Dateien, 6 eindeutige Hashes.\n"));

    // The run announces the same forecast before its first request and compares at the end.
    const ProcessResult ran = run({"--folder", project().string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    const auto announced = ran.err.find("Voraussichtlich 6 Anfragen; heute frei: 480; etwa 1 Tag\n");
    const auto first_request = ran.err.find("VirusTotal-Anfrage 1/500 heute");
    ASSERT_NE(announced, std::string::npos) << ran.err;
    EXPECT_LT(announced, first_request);
    EXPECT_THAT(ran.err, HasSubstr("Anfragen dieses Laufs: 6; vorhergesagt: 6.\n"));
    EXPECT_EQ(standin->requests().size(), 6u);

    // With uploads: the unknown files may be uploaded; the plan says how many requests that may take.
    const auto before = contents_below(data_dir());
    const ProcessResult plan = run({"--folder", project().string(), "--plan", "--allow-upload", "--json"});
    EXPECT_EQ(plan.status, 0) << plan.err;
    EXPECT_EQ(standin->requests().size(), 6u);
    EXPECT_EQ(contents_below(data_dir()), before);
    const Json payload = Json::parse(plan.out);
    EXPECT_EQ(payload["root"], project().string());
    EXPECT_EQ(payload["files_found"], 8);
    EXPECT_EQ(payload["unique_files"], 6);
    EXPECT_EQ(payload["resumes"], false);
    const Json& forecast = payload["forecast"];
    EXPECT_EQ(payload["message"], forecast["message"]);
    EXPECT_EQ(forecast["lookups"], 0);  // the unknown answers are recent: uploaded without asking again
    EXPECT_EQ(forecast["uploads"], Json({{"min", 4}, {"max", 4}}));
    EXPECT_EQ(forecast["counted_today"], 6);
    EXPECT_EQ(forecast["free_today"], 474);
    const long long planned_min = forecast["requests"]["min"].get<long long>();
    const long long planned_max = forecast["requests"]["max"].get<long long>();
    EXPECT_EQ(planned_min, 4 * 3);  // upload, one poll, the report

    const ProcessResult uploaded = run({"--folder", project().string(), "--allow-upload"});
    EXPECT_EQ(uploaded.status, 0) << uploaded.err;
    const auto sent = static_cast<long long>(standin->requests().size()) - 6;
    EXPECT_EQ(sent, 4 * 4);  // two polls each with this stand-in
    EXPECT_GE(sent, planned_min);
    EXPECT_LE(sent, planned_max);
    const auto comparison = uploaded.err.find("Anfragen dieses Laufs: 16; vorhergesagt: ");
    ASSERT_NE(comparison, std::string::npos) << uploaded.err;
    const auto [said_min, said_max] = stated_range(uploaded.err.substr(comparison));
    EXPECT_EQ(said_min, planned_min);
    EXPECT_EQ(said_max, planned_max);
}

TEST_F(BudgetTest, AWebsitePlanFetchesNoPageAndTheScanAnnouncesItsForecast) {
    const fs::path site = dir / "site";
    write_file(site / "index.html", R"(<a href="dl/tool-setup.exe">A</a> <a href="dl/clean-setup.exe">B</a>
<a href="dl/neu.exe">C</a>)");
    fs::create_directories(site / "dl");
    fs::copy_file(sample("flagged-tool.exe"), site / "dl" / "tool-setup.exe");
    fs::copy_file(sample("clean-tool.exe"), site / "dl" / "clean-setup.exe");
    fs::copy_file(sample("unknown-flagged.exe"), site / "dl" / "neu.exe");
    start(StandinOptions().with_site(site));
    const std::string address = standin->site_url() + "/";

    // Before any scan of the address nothing tells how many files it offers.
    const ProcessResult unknown = run({"--website", address, "--plan"});
    EXPECT_EQ(unknown.status, 0) << unknown.err;
    EXPECT_THAT(unknown.out, StartsWith("Voraussichtlich 0 Anfragen; heute frei: 480\n"));
    EXPECT_THAT(unknown.out, HasSubstr("noch keinen gespeicherten Lauf"));
    EXPECT_TRUE(standin->requests().empty());

    const ProcessResult scan = run({"--website", address});
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_THAT(scan.err, HasSubstr("Voraussichtlich 3 Anfragen; heute frei: 480; etwa 1 Tag\n"));
    EXPECT_THAT(scan.err, HasSubstr("Anfragen dieses Laufs: 3; vorhergesagt: 3.\n"));

    const std::size_t seen = standin->requests().size();
    const auto before = contents_below(data_dir());
    const ProcessResult plan = run({"--website", address, "--plan", "--allow-upload", "--json"});
    EXPECT_EQ(plan.status, 0) << plan.err;
    EXPECT_EQ(standin->requests().size(), seen);  // neither a page nor the service
    EXPECT_EQ(contents_below(data_dir()), before);
    const Json payload = Json::parse(plan.out);
    EXPECT_EQ(payload["base_url"], address);
    EXPECT_EQ(payload["files_found"], 3);
    EXPECT_EQ(payload["not_cached"], 0);
    EXPECT_EQ(payload["forecast"]["lookups"], 0);
    EXPECT_EQ(payload["forecast"]["uploads"], Json({{"min", 1}, {"max", 1}}));
    EXPECT_EQ(payload["forecast"]["complete"], false);
}

TEST_F(BudgetTest, PlanNeedsNoKeyAndCountsWhatIsLeftToday) {
    start();
    make_sample_tree(project(), 0);
    write_quota(470);
    ProcessOptions options;
    options.env = {{"MCD_DATA_DIR", data_dir().string()},
                   {"LOCALAPPDATA", (dir / "local").string()},
                   {"VT_API_KEY", std::nullopt},
                   {"VIRUSTOTAL_API_KEY", std::nullopt},
                   {"VIRUS_TOTAL_API_KEY", std::nullopt}};
    const ProcessResult plan =
        run_process(MCD_PROGRAM_PATH, {"--folder", project().string(), "--plan"}, options);
    EXPECT_EQ(plan.status, 0) << plan.err;
    EXPECT_THAT(plan.out, StartsWith("Voraussichtlich 3 Anfragen; heute frei: 10; etwa 1 Tag\n"));
    EXPECT_EQ(quota_count(), 470);
}

TEST_F(BudgetTest, QuotaShowsTheServicesFiguresInBothShapesAndRaisesTheLocalCounter) {
    for (const std::string shape : {"nested", "flat"}) {
        SCOPED_TRACE(shape);
        start(StandinOptions()
                  .with_api_key(CANARY_KEY)
                  .with_arg("--quota-shape")
                  .with_arg(shape)
                  .with_arg("--quota-used-elsewhere")
                  .with_arg("100"));
        write_quota(20);
        const ProcessResult text = run({"--quota"});
        EXPECT_EQ(text.status, 0) << text.err;
        // The stand-in has seen this request and 100 others: 101 against 21 counted here.
        EXPECT_EQ(
            text.out,
            "VirusTotal zählt heute 101 von 500 Anfragen für diesen Schlüssel; lokal gezählt: 21.\n"
            "Heute (UTC): 101 von 500 Anfragen verbraucht\n"
            "Dieser Monat: 101 von 15.500 Anfragen verbraucht\n"
            "Diese Stunde: 101 von 240 Anfragen verbraucht\n"
            "Lokaler Zähler heute: 101 (mit dieser Abfrage); automatischer Stopp bei 480. Angehoben von 21: "
            "Andere Programme haben denselben Schlüssel heute benutzt.\n");
        EXPECT_EQ(quota_count(), 101);

        // Counted like every request; the service now counts 102, so the counter follows again.
        const ProcessResult json = run({"--quota", "--json"});
        EXPECT_EQ(json.status, 0) << json.err;
        const Json payload = Json::parse(json.out);
        EXPECT_EQ(payload["daily"], Json({{"used", 102}, {"allowed", 500}}));
        EXPECT_EQ(payload["monthly"], Json({{"used", 102}, {"allowed", 15500}}));
        EXPECT_EQ(payload["scope"], shape == "nested" ? "user" : "");
        EXPECT_EQ(payload["local_before"], 102);
        EXPECT_EQ(payload["local_today"], 102);
        EXPECT_EQ(payload["local_raised"], false);
        EXPECT_EQ(quota_count(), 102);

        // When the service counts less (a counter of yesterday's window), the local count stays.
        write_quota(300);
        const ProcessResult lower = run({"--quota"});
        EXPECT_EQ(lower.status, 0) << lower.err;
        EXPECT_THAT(lower.out, HasSubstr("lokal gezählt: 301."));
        EXPECT_EQ(quota_count(), 301);

        for (const ProcessResult* result : {&text, &json, &lower}) {
            EXPECT_THAT(result->out + result->err, Not(HasSubstr(CANARY_KEY)));
        }
        for (const auto& [name, content] : contents_below(dir.path())) {
            EXPECT_THAT(content, Not(HasSubstr(CANARY_KEY))) << name;
        }
        EXPECT_THAT(read_file(data_dir() / "logs" / "app.log"), Not(HasSubstr(CANARY_KEY)));
        EXPECT_EQ(standin->requests().size(), 3u);
        for (const auto& line : standin->requests()) {
            EXPECT_EQ(line["path"], "/api/v3/users/{key}/overall_quotas");
        }
    }
}

TEST_F(BudgetTest, AnUnreadableQuotaAnswerIsAGermanErrorWithStatus4) {
    start(StandinOptions().with_api_key(CANARY_KEY));
    write_file(dir / "faults.json",
               R"([{"path": "/overall_quotas$", "status": 200,
                    "body": {"data": {"api_requests_daily": {"user": {"used": "viele", "allowed": 500}}}}}])");
    const ProcessResult result = run({"--quota", "--json"});
    EXPECT_EQ(result.status, 4);
    EXPECT_THAT(result.err, ::testing::EndsWith("\nVirusTotal lieferte eine unlesbare Kontingentauskunft "
                                                "(erwartet: Tagesverbrauch und Tageslimit).\n"));
    EXPECT_EQ(Json::parse(result.out)["exit_status"], 4);
    EXPECT_EQ(quota_count(), 1);  // the request counts even though its answer was of no use
    EXPECT_THAT(read_file(data_dir() / "logs" / "app.log"), Not(HasSubstr(CANARY_KEY)));
}

}  // namespace
}  // namespace mcd::testing
