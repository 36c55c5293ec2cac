#pragma once

#include <memory>
#include <optional>

#include "cli/actions.h"
#include "core/budget/request_forecast.h"

namespace mcd::cli {

// `--folder ORDNER --plan` and `--website URL --plan`: walks and hashes as the run would (a website
// plan only reads the cached downloads and the address's last run), then prints the forecast of the
// requests the run needs against what is left today, as text or JSON (standard output). Sends no request
// and writes no file; no API key is needed. Returns 0.
int run_folder_plan(ActionContext& context);
int run_website_plan(ActionContext& context);

// The forecast a run announces before its first request and compares with what it sent at the end.
class RunForecastNotes {
  public:
    explicit RunForecastNotes(ActionContext& context) : context_(context) {}
    // For the runner's options: prints the forecast's lines on standard error and keeps it.
    std::function<void(const core::RequestForecast&)> callback();
    // "Anfragen dieses Laufs: …; vorhergesagt: …" on standard error, once a forecast was made.
    void compare(long long sent) const;

  private:
    ActionContext& context_;
    std::shared_ptr<std::optional<core::RequestForecast>> forecast_ =
        std::make_shared<std::optional<core::RequestForecast>>();
};

}  // namespace mcd::cli
