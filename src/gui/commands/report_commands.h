#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/service/models.h"
#include "core/vendor/report_texts.h"
#include "gui/actions/report_actions.h"
#include "gui/rows/row_map.h"

class QDialog;

namespace mcd::gui {

class CommandContext;

inline constexpr const char* NO_DETECTION_MESSAGE = "Bitte zuerst einen Herstellerfund auswählen.";

// Asks the user for the details of an e-mail draft about `detection` of `local_file`; nothing when the
// user cancelled. The program shows the modal mail details dialog; tests put their own answer in.
using MailDetailsAsker = std::function<std::optional<core::MailDetails>(const core::LocalFileInfo& local_file,
                                                                        const core::EngineResult& detection)>;

// Asks for the sender before the first text when the settings name none; false when the user cancelled.
// The program shows the sender dialog; tests put their own answer in.
using AuthorAsker = std::function<bool()>;

// The address of the service's page for a file. `stored` (a permalink from the service or from a saved
// file) is used only when it is an https address below the report base; otherwise the address is built
// from the report base and the SHA-256. Empty when neither gives one.
std::string safe_report_address(const std::string& stored, const std::string& sha256);

// The vendor report commands: prepared texts, clipboard, e-mail draft, vendor page, report page and the
// details of one engine row. None of them sends anything or needs a request to the service.
class ReportCommands : public ReportActions {
  public:
    explicit ReportCommands(CommandContext& context);

    void prepare_reports() override;
    void open_report() override;
    std::string report_address() const override;
    void copy_vendor_text(const std::optional<RowMap>& row) override;
    void create_vendor_email_draft(const std::optional<RowMap>& row) override;
    void open_vendor_form(const std::optional<RowMap>& row) override;
    QDialog* show_row_details(const RowMap& row) override;
    core::ReportAuthor report_author() const override { return author(); }

    // The detection an engine row stands for; the report's first detection for no row or no engine.
    std::optional<core::EngineResult> detection_for_row(const std::optional<RowMap>& row) const;

    void set_mail_details_asker(MailDetailsAsker asker) { ask_mail_details_ = std::move(asker); }
    void set_author_asker(AuthorAsker asker) { ask_author_ = std::move(asker); }

    // The sender of the settings, and the product name they give (empty: the file's name).
    core::ReportAuthor author() const;
    const std::string& product_name() const;

  private:
    // Copies the text; false (after telling the user) without a detection or a local file.
    bool copy_text_for(const std::optional<core::EngineResult>& detection);
    // True when the settings name a sender, or the user just gave one.
    bool ensure_author();

    CommandContext& context_;
    MailDetailsAsker ask_mail_details_;
    AuthorAsker ask_author_;
};

}  // namespace mcd::gui
