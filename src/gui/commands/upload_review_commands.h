#pragma once

#include <string>

#include "gui/actions/upload_review_actions.h"

namespace mcd::gui {

class CommandContext;
class FolderRunActions;
class WebsiteScanActions;
class WindowsRunCommands;

// The upload review: the list of files the service does not know yet, and from it the run again with
// uploads allowed (a folder run, the Windows run of the same scope, or the website scan).
class UploadReviewCommands : public UploadReviewActions {
  public:
    UploadReviewCommands(CommandContext& context, FolderRunActions& folders, WindowsRunCommands& windows,
                         WebsiteScanActions& websites)
        : context_(context), folders_(folders), windows_(windows), websites_(websites) {}

    void open_upload_review(const std::string& source, const std::string& website_url) override;

  private:
    CommandContext& context_;
    FolderRunActions& folders_;
    WindowsRunCommands& windows_;
    WebsiteScanActions& websites_;
};

}  // namespace mcd::gui
