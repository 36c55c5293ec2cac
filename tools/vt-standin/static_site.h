#pragma once

#include <filesystem>
#include <string>

#include <httplib.h>

namespace mcd::standin {

// Serves the files below one folder under /site/, with Last-Modified and ETag validators and
// "304 Not Modified" for matching conditional requests.
class StaticSite {
  public:
    explicit StaticSite(std::filesystem::path root);

    // relative: the decoded request path after "/site" (starts with "/" or is empty).
    void serve(const httplib::Request& request, httplib::Response& response,
               const std::string& relative) const;

  private:
    std::filesystem::path root_;
};

}  // namespace mcd::standin
