#include "core/vendor/submission_pack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/single_file/hashing.h"
#include "core/support/clock.h"
#include "core/tracking/report_tracker.h"
#include "support/test_support.h"
#include "unit/core/support/python_mail_reader.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Bytes that do not compress, so an archive is about as large as the file.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

EngineResult detection(const std::string& engine, const std::string& result) {
    return {engine, "malicious", result, "blacklist", "1", "20270101"};
}

std::optional<fs::path> program(const std::string& name) {
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        if (fs::exists(fs::path(folder) / name)) {
            return fs::path(folder) / name;
        }
    }
    return std::nullopt;
}

class SubmissionPackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.set("MCD_DATA_DIR", (dir_ / "data").string());
        fs::create_directories(dir_ / "data");
        sample_ = dir_ / "Bildwerkzeug Setup.exe";
        testing::write_file(sample_, noise(3000, 7));
        local_.path = sample_;
        local_.sha256 = sha256_file(sample_);
        local_.size = 3000;
        local_.signature_status = "Nicht signiert";
        options_.details.product_name = "Bildwerkzeug";
        options_.author = {"Jana Roth", "Roth Softwarebau", "jana@roth.example"};
        options_.engines = 70;
    }

    std::vector<SubmissionPack> write(const std::vector<EngineResult>& detections) {
        return write_submission_packs(local_, detections, options_, support::real_clock().now());
    }

    // The bytes unzip gives for the file inside, or nothing when unzip refuses (wrong password).
    std::optional<std::string> unzipped(const fs::path& archive, const std::optional<std::string>& password) {
        std::vector<std::string> args;
        if (password) {
            args = {"-P", *password};
        }
        args.insert(args.end(), {"-p", archive.string(), sample_.filename().string()});
        const testing::ProcessResult result = testing::run_process(*unzip_, args);
        if (result.status != 0) {
            return std::nullopt;
        }
        return result.out;
    }

    testing::TempDir dir_;
    testing::EnvGuard env_;
    fs::path sample_;
    LocalFileInfo local_;
    PackOptions options_;
    std::optional<fs::path> unzip_ = program("unzip");
};

// Per channel kind: the archive holds the file byte for byte under its own name, with the vendor's password
// (Symantec's form takes no password); the draft, read by Python's e-mail parser, carries exactly that
// archive, goes to the vendor's address when it takes mail, and has the subject in the vendor's form; form
// and portal vendors get the fields ready to paste.
TEST_F(SubmissionPackTest, EachChannelKindGetsItsArchiveDraftAndForm) {
    if (!unzip_) {
        GTEST_SKIP() << "unzip is missing (scripts/install-deps test installs it)";
    }
    const auto python = testing::find_python3();
    if (!python) {
        GTEST_SKIP() << testing::NO_PYTHON_MESSAGE;
    }
    struct Case {
        EngineResult detection;
        VendorChannel channel;
        std::optional<std::string> password;
        std::string to;       // empty: no To field
        std::string subject;  // expected subject
    };
    const std::string prefix = local_.sha256.substr(0, 12);
    const std::vector<Case> cases = {
        {detection("ESET-NOD32", "a variant of Win32/Packed.Generic.ABC"), VendorChannel::email, "infected",
         "samples@eset.com", "False positive - Bildwerkzeug"},
        {detection("McAfee", "Artemis!0123"), VendorChannel::email, "infected",
         "virus_research@avertlabs.com", "FALSE: Bildwerkzeug Setup.exe detected by McAfee"},
        {detection("Avast", "Win32:Malware-gen"), VendorChannel::web_form, "infected", "",
         "False-positive review request: Bildwerkzeug / Avast / " + prefix},
        {detection("Symantec", "ML.Attribute.HighConfidence"), VendorChannel::web_form, std::nullopt, "",
         "False-positive review request: Bildwerkzeug / Symantec / " + prefix},
        {detection("Microsoft", "Trojan:Win32/Wacatac.B!ml"), VendorChannel::portal, "infected", "",
         "False-positive review request: Bildwerkzeug / Microsoft / " + prefix},
        {detection("Arcabit", "Trojan.Generic.D1"), VendorChannel::none, "infected", "",
         "False-positive review request: Bildwerkzeug / Arcabit / " + prefix},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.detection.engine);
        const std::vector<SubmissionPack> packs = write({item.detection});
        ASSERT_EQ(packs.size(), 1u);
        const SubmissionPack& pack = packs.front();
        EXPECT_EQ(pack.group.vendor.channel, item.channel);
        const fs::path folder = dir_ / "data" / "prepared-reports" / local_.sha256;
        EXPECT_EQ(pack.archive, folder / (item.detection.engine + "-Probe.zip"));
        EXPECT_EQ(pack.draft, folder / (item.detection.engine + "-E-Mail-Entwurf.eml"));
        EXPECT_EQ(pack.text, folder / (item.detection.engine + ".txt"));

        EXPECT_EQ(unzipped(pack.archive, item.password), testing::read_file(sample_));
        if (item.password) {
            EXPECT_EQ(unzipped(pack.archive, "wrong"), std::nullopt) << "the archive is encrypted";
        } else {
            EXPECT_EQ(unzipped(pack.archive, std::nullopt), testing::read_file(sample_));
        }

        const auto draft = testing::read_draft_with_python(*python, pack.draft);
        EXPECT_EQ(draft["defects"], nlohmann::json::array());
        EXPECT_EQ(draft["subject"], item.subject);
        EXPECT_EQ(pack.subject, item.subject);
        if (item.to.empty()) {
            EXPECT_TRUE(draft["to"].is_null());
        } else {
            EXPECT_EQ(draft["to"], item.to);
        }
        ASSERT_EQ(draft["attachments"].size(), 1u);
        EXPECT_EQ(draft["attachments"][0]["filename"], item.detection.engine + "-Probe.zip");
        EXPECT_EQ(draft["attachments"][0]["content_type"], "application/zip");
        EXPECT_EQ(draft["attachments"][0]["sha256"], sha256_file(pack.archive));
        const std::string body = draft["body"].get<std::string>();
        EXPECT_THAT(
            body, HasSubstr("\nDetection by " + item.detection.engine + ": " + item.detection.result + "\n"));
        EXPECT_THAT(body, HasSubstr(item.password ? "(zip archive, password: infected)"
                                                  : "(zip archive, no password)"));
        EXPECT_TRUE(body.ends_with("jana@roth.example\n"));

        const bool form = item.channel == VendorChannel::web_form || item.channel == VendorChannel::portal;
        EXPECT_EQ(!pack.form.empty(), form);
        if (form) {
            const std::string text = testing::read_file(pack.form);
            EXPECT_THAT(text, HasSubstr(pack.group.vendor.page));
            EXPECT_THAT(text, HasSubstr("\n" + item.detection.result + "\n"));
            EXPECT_THAT(text, HasSubstr("\nBildwerkzeug\n"));
        }
        const std::string guide = testing::read_file(pack.guide);
        EXPECT_THAT(guide, HasSubstr("Meldung an " + pack.group.vendor.display_name + " – " +
                                     channel_label(item.channel) + "\n"));
        EXPECT_THAT(guide, HasSubstr("Quelle der Angaben: "));
        EXPECT_THAT(testing::read_file(pack.text),
                    HasSubstr("\nIhre Erkennung: " + item.detection.result + "\n"));
    }
}

// A sample over the vendor's limit goes as a link: the download address when the settings or the command
// give one, otherwise a placeholder and a note that the user must add it.
TEST_F(SubmissionPackTest, AnOversizedSampleGivesTheDownloadAddressInstead) {
    const auto python = testing::find_python3();
    if (!python) {
        GTEST_SKIP() << testing::NO_PYTHON_MESSAGE;
    }
    testing::write_file(dir_ / "data" / "vendor-data.json", R"({
  "schema": "merlicon-desk.vendor-data.v1",
  "vendors": [{"id": "eset", "vendor": "ESET", "engines": ["eset-nod32"], "channel": "email",
               "address": "samples@eset.com", "attachment_limit_mb": 0.002, "source": "Test", "checked": "heute"}]
})");
    const EngineResult eset = detection("ESET-NOD32", "a variant of Win32/Packed.Generic.ABC");

    options_.details.download_url = " https://roth.example/setup.exe ";
    SubmissionPack pack = write({eset}).front();
    EXPECT_FALSE(pack.attached);
    EXPECT_TRUE(fs::exists(pack.archive)) << "the archive is there for an upload by hand";
    auto draft = testing::read_draft_with_python(*python, pack.draft);
    EXPECT_EQ(draft["attachments"], nlohmann::json::array());
    EXPECT_EQ(draft["content_type"], "text/plain");
    std::string body = draft["body"].get<std::string>();
    EXPECT_THAT(body, HasSubstr("\nOfficial download URL: https://roth.example/setup.exe\n"));
    EXPECT_THAT(body, HasSubstr("too large to attach"));
    EXPECT_TRUE(pack.notes.empty());
    EXPECT_THAT(testing::read_file(pack.guide), HasSubstr("größer als die Grenze von 0 MB"));

    options_.details.download_url.clear();
    pack = write({eset}).front();
    body = testing::read_draft_with_python(*python, pack.draft)["body"].get<std::string>();
    EXPECT_THAT(body, HasSubstr("\nOfficial download URL: " + std::string(DOWNLOAD_URL_PLACEHOLDER) + "\n"));
    ASSERT_EQ(pack.notes.size(), 1u);
    EXPECT_THAT(pack.notes[0], HasSubstr("Die Download-Adresse fehlt"));
    EXPECT_THAT(testing::read_file(pack.guide), HasSubstr("Zu tun: Die Download-Adresse fehlt"));
}

// Six detections, four of them from Bitdefender's engine, give three reports; the Bitdefender report names
// all four, and the tracker follows each of the six engines on its own.
TEST_F(SubmissionPackTest, EnginesSharingASourceGiveOneReportToItsVendor) {
    const std::vector<EngineResult> detections = {
        detection("Emsisoft", "Gen:Variant.Tedy.1"),     detection("Microsoft", "Trojan:Win32/Wacatac.B!ml"),
        detection("BitDefender", "Gen:Variant.Tedy.1"),  detection("Sophos", "Generic ML PUA (PUA)"),
        detection("BitDefenderTheta", "Gen:NN.ZexaF.1"), detection("BitDefenderFalx", "Android.Riskware.1"),
    };
    const std::vector<SubmissionPack> packs = write(detections);
    ASSERT_EQ(packs.size(), 3u);
    EXPECT_EQ(packs[0].group.vendor.id, "bitdefender");
    EXPECT_EQ(packs[0].group.engines(),
              (std::vector<std::string>{"BitDefender", "Emsisoft", "BitDefenderTheta", "BitDefenderFalx"}));
    EXPECT_EQ(packs[1].group.engines(), std::vector<std::string>{"Microsoft"});
    EXPECT_EQ(packs[2].group.engines(), std::vector<std::string>{"Sophos"});
    EXPECT_EQ(packs[0].draft.filename(), "BitDefender-E-Mail-Entwurf.eml");

    const std::string german = testing::read_file(packs[0].text);
    EXPECT_THAT(german, HasSubstr("\nIhre Erkennung: Gen:Variant.Tedy.1\n"));
    EXPECT_THAT(german, HasSubstr("\nWeitere Erkennungen durch Engines, die Ihre Engine nutzen:\n- Emsisoft: "
                                  "Gen:Variant.Tedy.1\n- BitDefenderTheta: Gen:NN.ZexaF.1\n"
                                  "- BitDefenderFalx: Android.Riskware.1\n"));
    EXPECT_THAT(testing::read_file(packs[0].draft), HasSubstr("To: virus_submission@bitdefender.com\n"));
    EXPECT_THAT(testing::read_file(packs[0].guide), HasSubstr("Eine Meldung an Bitdefender genügt"));

    ReportTracker tracker;
    std::set<std::string> prepared;
    for (const TrackedEntry& entry : tracker.entries()) {
        EXPECT_EQ(entry.state(), "vorbereitet") << entry.engine;
        prepared.insert(entry.engine);
    }
    EXPECT_EQ(prepared, (std::set<std::string>{"BitDefender", "BitDefenderFalx", "BitDefenderTheta",
                                               "Emsisoft", "Microsoft", "Sophos"}));
}

// The guidance rules of the data file that apply to a detection reach its pack: a machine-learning verdict,
// the Microsoft portal, an unsigned file; a lone detection among many clean engines.
TEST_F(SubmissionPackTest, GuidanceRulesComeWithTheDetectionsTheyApplyTo) {
    options_.engines = 70;
    const SubmissionPack microsoft = write({detection("Microsoft", "Trojan:Win32/Wacatac.B!ml")}).front();
    const auto titles = [](const SubmissionPack& pack) {
        std::vector<std::string> found;
        for (const std::string& line : pack.guidance) {
            found.push_back(line.substr(0, line.find(')') + 1));
        }
        return found;
    };
    EXPECT_EQ(titles(microsoft),
              (std::vector<std::string>{"Hinweis (Maschinelles Lernen oder Heuristik)",
                                        "Hinweis (Einzelne Erkennung)", "Hinweis (Nicht signiert)",
                                        "Hinweis (Microsoft-Einsendeportal)"}));
    EXPECT_THAT(testing::read_file(microsoft.guide), HasSubstr("Quelle: https://"));
    EXPECT_EQ(microsoft.guidance_titles.size(), 4u);

    local_.signature_status = "Gültig";
    const std::vector<SubmissionPack> two =
        write({detection("ESET-NOD32", "Win32/Agent.ABC"), detection("Kaspersky", "Trojan.Win32.Agent.x")});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(two[0].guidance.empty()) << two[0].guidance.front();
}

}  // namespace
}  // namespace mcd::core
