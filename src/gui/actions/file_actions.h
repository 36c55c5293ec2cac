#pragma once

#include <optional>

namespace mcd::gui {

// What the single-file views ask for: choosing the file, the automatic run and the saved upload mode.
class FileActions {
  public:
    virtual ~FileActions() = default;
    virtual void choose_file() = 0;
    // allow_upload absent: the saved upload mode decides.
    virtual void start_automatic(std::optional<bool> allow_upload, bool trusted_mode) = 0;
    // The saved upload mode for single files (true: full automatic).
    virtual bool full_auto_upload_enabled() const = 0;
    // Returns the mode in force afterwards (the user may decline, saving may fail).
    virtual bool set_full_auto_upload(bool enabled) = 0;
};

}  // namespace mcd::gui
