// File names and registry texts: backup-name matching of file stems and the DisplayIcon value of an
// uninstall entry. Input: a selector byte, then the text.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/folder_workflow/discovery.h"
#include "core/folder_workflow/windows_applications.h"
#include "target_support.h"

using namespace mcd::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mcd::fuzz::InputReader input(data, size);
    const std::uint8_t selector = input.byte();
    const std::string_view text = input.rest();
    if (selector % 2 == 0) {
        const bool backup = matches_backup_name(text);
        // A plain name gives the same answer as its stem.
        const bool plain =
            std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '/'; });
        if (plain && !text.empty() && text != "." && text != "..") {
            const std::filesystem::path path = std::filesystem::path("folder") / (std::string(text) + ".exe");
            mcd::fuzz::check(is_backup_named(path) == backup);
        }
    } else {
        const auto path = _display_icon_path(text);
        mcd::fuzz::check(!path || !path->empty());
    }
    return 0;
}
