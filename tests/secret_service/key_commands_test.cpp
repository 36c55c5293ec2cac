// The program's key commands and its key lookup against a real Secret Service (run by
// with_secret_service.sh): store from standard input, find, use for a run, remove, and the key in no file,
// output or log on the way.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "secret_service_support.h"
#include "standin_process.h"

namespace mcd::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A key of valid form that only this test's stand-in accepts; it must turn up nowhere but in the header.
const std::string CANARY = "c4a2a7c0ffee5ec2e7c0ffee0123456789abcdef5ec2e7c0ffeec4a2a7c0ab12";
const std::string MASKED = "••••…ab12";
const fs::path DATA = MCD_TEST_DATA_DIR;

class KeyCommandsTest : public SecretServiceTest {
  protected:
    KeyCommandsTest()
        : standin(MCD_STANDIN_PATH, dir / "standin",
                  StandinOptions().with_fixture(DATA / "standin" / "fixture.json").with_api_key(CANARY)) {
        fs::create_directories(dir / "Projekt" / "bin");
        fs::copy_file(DATA / "standin" / "samples" / "flagged-tool.exe",
                      dir / "Projekt" / "bin" / "flagged-tool.exe");
    }

    // No key variable unless the test sets one, so the program has to ask the secret store.
    ProcessResult run(const std::vector<std::string>& args, const std::string& input = {},
                      const std::map<std::string, std::optional<std::string>>& changes = {}) {
        ProcessOptions options;
        options.env = {{"MCD_DATA_DIR", (dir / "data").string()},
                       {"MCD_VT_API_BASE", standin.base_url()},
                       {"MCD_CA_BUNDLE", standin.ca_path().string()},
                       {"MCD_DEV_MIN_INTERVAL", "0"},
                       {"VT_API_KEY", std::nullopt},
                       {"VIRUSTOTAL_API_KEY", std::nullopt},
                       {"VIRUS_TOTAL_API_KEY", std::nullopt}};
        for (const auto& [name, value] : changes) {
            options.env[name] = value;
        }
        options.stdin_text = input;
        ProcessResult result = run_process(MCD_PROGRAM_PATH, args, options);
        outputs += result.out + "\n" + result.err + "\n";
        return result;
    }

    // Every file below `folder` as one text, for the search for the key.
    static std::string all_text_below(const fs::path& folder) {
        std::string text;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec)) {
                text += it->path().string() + "\n" + read_file(it->path()) + "\n";
            }
        }
        return text;
    }

    TempDir dir;
    StandinProcess standin;
    std::string outputs;  // everything the program printed
};

TEST_F(KeyCommandsTest, AKeyStoredFromStandardInputServesARunAndLeavesNoTrace) {
    // Pasted with blanks and a Windows line end, as copied from a web page.
    const auto stored = run({"--store-key"}, "  " + CANARY + "\r\n");
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.out, "API-Schlüssel im Schlüsselbund (Secret Service) gespeichert: " + MASKED + "\n");
    EXPECT_EQ(secret_tool({"lookup", "xdg:schema", platform::CREDENTIAL_SCHEMA, "account", "VirusTotal"}).out,
              CANARY);

    const auto status = run({"--key-status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out, "API-Schlüssel gefunden: " + MASKED + "\nQuelle: Schlüsselbund:VirusTotal\n");

    // A folder run with vendor reports finds the key in the store; the stand-in accepted every request.
    const auto folder = run({"--folder", (dir / "Projekt").string(), "--reports"});
    ASSERT_EQ(folder.status, 0) << folder.err;
    const auto requests = standin.requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        EXPECT_TRUE(request["key_ok"].get<bool>()) << request.dump();
    }
    EXPECT_THAT(folder.out, HasSubstr("-E-Mail-Entwurf.eml"));

    const auto removed = run({"--remove-key"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "API-Schlüssel aus dem Schlüsselbund (Secret Service) entfernt.\n");
    EXPECT_NE(
        secret_tool({"lookup", "xdg:schema", platform::CREDENTIAL_SCHEMA, "account", "VirusTotal"}).status,
        0);
    const auto missing = run({"--check", (dir / "Projekt" / "bin" / "flagged-tool.exe").string()});
    EXPECT_EQ(missing.status, 4);
    EXPECT_THAT(missing.err, HasSubstr("Kein API-Schlüssel gefunden"));
    EXPECT_EQ(standin.requests().size(), requests.size()) << "no request without a key";

    // The key went only into the header: not into any output, file of the data folder (logs, run state,
    // reports, drafts) or file below the home folder (the keyring keeps it encrypted).
    EXPECT_THAT(outputs, Not(HasSubstr(CANARY)));
    const std::string files = all_text_below(dir / "data");
    EXPECT_THAT(files, HasSubstr("app.log"));
    EXPECT_THAT(files, Not(HasSubstr(CANARY)));
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::string home_files = all_text_below(home);
    EXPECT_THAT(home_files, HasSubstr("keyrings")) << "the keyring lives below the home folder";
    EXPECT_THAT(home_files, Not(HasSubstr(CANARY)));
}

TEST_F(KeyCommandsTest, TheEnvironmentWinsOverTheStoreAndABadKeyIsNotStored) {
    const std::string other = std::string(60, 'e') + "0000";
    ASSERT_EQ(run({"--store-key"}, CANARY).status, 0);
    const auto status = run({"--key-status"}, {}, {{"VT_API_KEY", other}});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, "API-Schlüssel gefunden: ••••…0000\nQuelle: Prozess:VT_API_KEY\n");
    const auto again = run({"--store-key", "--json"}, CANARY, {{"VT_API_KEY", other}});
    EXPECT_EQ(again.status, 0);
    EXPECT_THAT(again.out, HasSubstr("hat Vorrang vor dem gespeicherten"));

    // Another form is refused before the store is touched: the stored key stays.
    for (const std::string& typed :
         {CANARY.substr(1), CANARY + "0", std::string("z").append(CANARY.substr(1)), std::string()}) {
        const auto refused = run({"--store-key"}, typed);
        EXPECT_EQ(refused.status, 2) << typed;
        EXPECT_TRUE(refused.out.empty());
        if (!typed.empty()) {
            EXPECT_THAT(refused.err, Not(HasSubstr(typed)));
        }
    }
    EXPECT_EQ(secret_tool({"lookup", "xdg:schema", platform::CREDENTIAL_SCHEMA, "account", "VirusTotal"}).out,
              CANARY);
    EXPECT_THAT(outputs, Not(HasSubstr(CANARY)));
}

TEST_F(KeyCommandsTest, AKeyStoredWithSecretToolAsTheReadmeShowsIsFound) {
    ASSERT_EQ(secret_tool({"store", "--label=Merlicon-Desk", "xdg:schema", platform::CREDENTIAL_SCHEMA,
                           "account", "VirusTotal"},
                          CANARY)
                  .status,
              0);
    const auto check = run({"--check", (dir / "Projekt" / "bin" / "flagged-tool.exe").string()});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_THAT(check.out, HasSubstr("Bericht geladen."));
    ASSERT_FALSE(standin.requests().empty());
    EXPECT_TRUE(standin.requests().front()["key_ok"].get<bool>());
}

}  // namespace
}  // namespace mcd::testing
