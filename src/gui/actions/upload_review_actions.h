#pragma once

#include <string>

namespace mcd::gui {

inline constexpr const char* REVIEW_FOLDER = "folder";
inline constexpr const char* REVIEW_WEBSITE = "website";

// What the folder and website views ask of the upload review.
class UploadReviewActions {
  public:
    virtual ~UploadReviewActions() = default;
    // source: REVIEW_FOLDER or REVIEW_WEBSITE; website_url: the address the website view shows.
    virtual void open_upload_review(const std::string& source, const std::string& website_url) = 0;
};

}  // namespace mcd::gui
