#include "platform/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <system_error>

#include "platform/windows/win32_support.h"
#include "windows_test_support.h"

namespace mcd::platform {
namespace {

using win32::to_wide;

constexpr char UNINSTALL_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Writes a value of any type directly, for the cases the platform layer only reads.
void write_raw(HKEY hive, const std::string& key_path, const std::wstring& name, DWORD type, const void* data,
               DWORD size, REGSAM view = 0) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(hive, to_wide(key_path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_SET_VALUE | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const LSTATUS status = ::RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
    ASSERT_EQ(status, ERROR_SUCCESS);
}

void write_raw_text(HKEY hive, const std::string& key_path, const std::wstring& name, DWORD type,
                    const std::wstring& text, REGSAM view = 0) {
    write_raw(hive, key_path, name, type, text.c_str(),
              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), view);
}

void delete_tree(HKEY hive, const std::string& key_path, REGSAM view = 0) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(hive, to_wide(key_path).c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) {
        return;
    }
    ::RegDeleteTreeW(key, nullptr);
    ::RegCloseKey(key);
    ::RegDeleteKeyExW(hive, to_wide(key_path).c_str(), view, 0);
}

// Runs its clean-up however the test ends.
class Cleanup {
  public:
    explicit Cleanup(std::function<void()> action) : action_(std::move(action)) {}
    ~Cleanup() { action_(); }
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;

  private:
    std::function<void()> action_;
};

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { delete_tree(HKEY_CURRENT_USER, key_); }
    void TearDown() override { delete_tree(HKEY_CURRENT_USER, key_); }

    const std::string key_ = "Software\\MerliconDeskTest_" + testing::unique_suffix();
    const RegistryHive hive_ = RegistryHive::current_user;
};

TEST_F(RegistryTest, TextRoundTripsAsUtf8) {
    ASSERT_TRUE(registry_available());
    const std::string texts[] = {
        "",
        "einfach",
        "Grüße – „Zitat“ € ß",
        "\xF0\x9F\x98\x80 außerhalb der Grundebene",  // a surrogate pair in UTF-16
        std::string(5000, 'x') + "Ende",              // larger than any first guess of a buffer
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        write_registry_string(hive_, key_, "Wert", text);
        EXPECT_EQ(read_registry_string(hive_, key_, "Wert"), text);
    }
    write_registry_string(hive_, key_, "Schlüssel-Ä", "umlaut im Namen");
    EXPECT_EQ(read_registry_string(hive_, key_, "Schlüssel-Ä"), "umlaut im Namen");
    // Stored as REG_SZ with its terminator, as other programs expect.
    DWORD type = REG_NONE;
    DWORD size = 0;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, to_wide(key_).c_str(), L"Schlüssel-Ä", RRF_RT_ANY, &type,
                             nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, (std::wstring(L"umlaut im Namen").size() + 1) * sizeof(wchar_t));
}

TEST_F(RegistryTest, MissingKeyOrValueGivesNothing) {
    EXPECT_EQ(read_registry_string(hive_, key_, "Wert"), std::nullopt);
    write_registry_string(hive_, key_, "anderer", "x");
    EXPECT_EQ(read_registry_string(hive_, key_, "Wert"), std::nullopt);
    EXPECT_EQ(read_registry_string(hive_, key_ + "\\fehlt", "anderer"), std::nullopt);
}

TEST_F(RegistryTest, ExpandStringIsReadAsStored) {
    write_raw_text(HKEY_CURRENT_USER, key_, L"Pfad", REG_EXPAND_SZ, L"%SystemRoot%\\system32;%USERPROFILE%");
    EXPECT_EQ(read_registry_string(hive_, key_, "Pfad"), "%SystemRoot%\\system32;%USERPROFILE%");
}

TEST_F(RegistryTest, OtherValueTypesGiveNothing) {
    const DWORD number = 42;
    write_raw(HKEY_CURRENT_USER, key_, L"Zahl", REG_DWORD, &number, sizeof(number));
    const wchar_t multi[] = L"eins\0zwei\0";
    write_raw(HKEY_CURRENT_USER, key_, L"Liste", REG_MULTI_SZ, multi, sizeof(multi));
    const BYTE bytes[] = {'a', 0, 'b', 0};
    write_raw(HKEY_CURRENT_USER, key_, L"Bytes", REG_BINARY, bytes, sizeof(bytes));
    for (const char* name : {"Zahl", "Liste", "Bytes"}) {
        EXPECT_EQ(read_registry_string(hive_, key_, name), std::nullopt) << name;
    }
}

TEST_F(RegistryTest, StringsWithoutOrWithExtraTerminatorsAreReadToTheFirstNull) {
    const wchar_t unterminated[] = {L'a', L'b', L'c'};
    write_raw(HKEY_CURRENT_USER, key_, L"ohne", REG_SZ, unterminated, sizeof(unterminated));
    const wchar_t padded[] = L"abc\0\0\0";
    write_raw(HKEY_CURRENT_USER, key_, L"aufgefuellt", REG_SZ, padded, sizeof(padded));
    // An odd byte count leaves half a character, which is dropped.
    write_raw(HKEY_CURRENT_USER, key_, L"ungerade", REG_SZ, unterminated, sizeof(unterminated) - 1);
    EXPECT_EQ(read_registry_string(hive_, key_, "ohne"), "abc");
    EXPECT_EQ(read_registry_string(hive_, key_, "aufgefuellt"), "abc");
    EXPECT_EQ(read_registry_string(hive_, key_, "ungerade"), "ab");
}

TEST_F(RegistryTest, DeleteRemovesOneValueAndToleratesMissingOnes) {
    write_registry_string(hive_, key_, "weg", "1");
    write_registry_string(hive_, key_, "bleibt", "2");
    delete_registry_value(hive_, key_, "weg");
    EXPECT_EQ(read_registry_string(hive_, key_, "weg"), std::nullopt);
    EXPECT_EQ(read_registry_string(hive_, key_, "bleibt"), "2");
    EXPECT_NO_THROW(delete_registry_value(hive_, key_, "weg"));
    EXPECT_NO_THROW(delete_registry_value(hive_, key_ + "\\fehlt", "weg"));
}

TEST_F(RegistryTest, WriteFailureThrowsSystemErrorNamingTheKey) {
    // A key path that starts with a separator is refused by the registry (ERROR_BAD_PATHNAME).
    try {
        write_registry_string(hive_, "\\" + key_, "Wert", "geheimer Inhalt");
        FAIL() << "no exception";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ERROR_BAD_PATHNAME);
        EXPECT_NE(std::string(error.what()).find("HKEY_CURRENT_USER\\\\" + key_), std::string::npos)
            << error.what();
        EXPECT_EQ(std::string(error.what()).find("geheimer Inhalt"), std::string::npos) << error.what();
    }
}

TEST_F(RegistryTest, SubkeysAreListed) {
    EXPECT_EQ(list_registry_subkeys(hive_, key_), std::nullopt);
    write_registry_string(hive_, key_, "Wert", "kein Unterschlüssel");
    EXPECT_EQ(list_registry_subkeys(hive_, key_), std::vector<std::string>{});
    for (const char* name : {"Beta", "Alpha", "Ünterschlüssel"}) {
        write_registry_string(hive_, key_ + "\\" + name, "", "");
    }
    const auto names = list_registry_subkeys(hive_, key_);
    ASSERT_TRUE(names);
    EXPECT_EQ(sorted(*names), (std::vector<std::string>{"Alpha", "Beta", "Ünterschlüssel"}));
}

// HKEY_LOCAL_MACHINE\Software has separate 32-bit and 64-bit views; this 64-bit program sees the 64-bit
// one by default. A key made only in the 32-bit view tells whether the view flag reaches the registry.
TEST_F(RegistryTest, ViewsSelectTheRedirectedMachineHive) {
    const std::string machine_key = "Software\\MerliconDeskTest_" + testing::unique_suffix();
    delete_tree(HKEY_LOCAL_MACHINE, machine_key, KEY_WOW64_32KEY);
    const Cleanup cleanup([&] { delete_tree(HKEY_LOCAL_MACHINE, machine_key, KEY_WOW64_32KEY); });
    write_raw_text(HKEY_LOCAL_MACHINE, machine_key + "\\Eintrag", L"InstallLocation", REG_SZ, L"C:\\App32",
                   KEY_WOW64_32KEY);
    const auto machine = RegistryHive::local_machine;

    EXPECT_EQ(
        read_registry_string(machine, machine_key + "\\Eintrag", "InstallLocation", RegistryView::wow64_32),
        "C:\\App32");
    EXPECT_EQ(
        read_registry_string(machine, machine_key + "\\Eintrag", "InstallLocation", RegistryView::wow64_64),
        std::nullopt);
    EXPECT_EQ(read_registry_string(machine, machine_key + "\\Eintrag", "InstallLocation"), std::nullopt);
    EXPECT_EQ(list_registry_subkeys(machine, machine_key, RegistryView::wow64_32),
              std::vector<std::string>{"Eintrag"});
    EXPECT_EQ(list_registry_subkeys(machine, machine_key, RegistryView::wow64_64), std::nullopt);
    EXPECT_EQ(list_registry_subkeys(machine, machine_key), std::nullopt);
}

TEST(RegistryEnvironment, UserEnvironmentValuesAreReadBack) {
    const std::string name = "MCD_TEST_KEY_" + testing::unique_suffix();
    const std::string expand_name = name + "_EXPAND";
    const std::string key(64, 'a');
    const Cleanup cleanup([&] {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", to_wide(name).c_str());
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", to_wide(expand_name).c_str());
    });
    write_registry_string(RegistryHive::current_user, "Environment", name, key);
    write_raw_text(HKEY_CURRENT_USER, "Environment", to_wide(expand_name), REG_EXPAND_SZ,
                   L"%USERPROFILE%\\x");

    EXPECT_EQ(read_registry_string(RegistryHive::current_user, "Environment", name), key);
    EXPECT_EQ(read_registry_string(RegistryHive::current_user, "Environment", expand_name),
              "%USERPROFILE%\\x");

    delete_registry_value(RegistryHive::current_user, "Environment", name);
    delete_registry_value(RegistryHive::current_user, "Environment", expand_name);
    EXPECT_EQ(read_registry_string(RegistryHive::current_user, "Environment", name), std::nullopt);
    EXPECT_EQ(read_registry_string(RegistryHive::current_user, "Environment", expand_name), std::nullopt);
}

// Installed programs as the per-user Uninstall key lists them; the user hive is the same in every view.
TEST(RegistryUninstall, EntriesAreEnumeratedWithTheirValuesInEveryView) {
    const std::string prefix = "MerliconDeskTest" + testing::unique_suffix();
    const std::string entry_a = std::string(UNINSTALL_KEY) + "\\" + prefix + "_A";
    const std::string entry_b = std::string(UNINSTALL_KEY) + "\\" + prefix + "_B";
    const auto user = RegistryHive::current_user;
    auto remove_entries = [&] {
        delete_tree(HKEY_CURRENT_USER, entry_a);
        delete_tree(HKEY_CURRENT_USER, entry_b);
    };
    const Cleanup cleanup(remove_entries);
    write_registry_string(user, entry_a, "InstallLocation", "C:\\Programme\\Test A");
    write_raw_text(HKEY_CURRENT_USER, entry_a, L"DisplayIcon", REG_EXPAND_SZ,
                   L"\"%ProgramFiles%\\Test A\\a.exe\",0");
    write_registry_string(user, entry_b, "DisplayIcon", "C:\\Test B\\b.exe");

    for (const RegistryView view :
         {RegistryView::default_view, RegistryView::wow64_32, RegistryView::wow64_64}) {
        SCOPED_TRACE(static_cast<int>(view));
        const auto names = list_registry_subkeys(user, UNINSTALL_KEY, view);
        ASSERT_TRUE(names);
        std::vector<std::string> ours;
        std::copy_if(names->begin(), names->end(), std::back_inserter(ours),
                     [&](const std::string& name) { return name.rfind(prefix, 0) == 0; });
        EXPECT_EQ(sorted(ours), (std::vector<std::string>{prefix + "_A", prefix + "_B"}));

        EXPECT_EQ(read_registry_string(user, entry_a, "InstallLocation", view), "C:\\Programme\\Test A");
        EXPECT_EQ(read_registry_string(user, entry_a, "DisplayIcon", view),
                  "\"%ProgramFiles%\\Test A\\a.exe\",0");
        EXPECT_EQ(read_registry_string(user, entry_b, "InstallLocation", view), std::nullopt);
        EXPECT_EQ(read_registry_string(user, entry_b, "DisplayIcon", view), "C:\\Test B\\b.exe");
    }

    remove_entries();
    const auto after = list_registry_subkeys(user, UNINSTALL_KEY);
    ASSERT_TRUE(after);
    EXPECT_EQ(std::count_if(after->begin(), after->end(),
                            [&](const std::string& name) { return name.rfind(prefix, 0) == 0; }),
              0);
}

}  // namespace
}  // namespace mcd::platform
