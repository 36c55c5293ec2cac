#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/service/key_check.h"

namespace mcd::core {
class VirusTotalClient;
}

namespace mcd::gui {

class CommandContext;

// The API key and the sender of the vendor reports: "Extras → API-Schlüssel…", the offer of a key at a
// start without one, "Extras → Absender und Produkt…", "Extras → Freigaberegeln…".
class KeyCommands {
  public:
    // `reload_key` makes the window look for its key again and build its client anew; `client_for`
    // gives a client for a typed key (empty: the window's own, or null without one).
    using ClientFor = std::function<std::shared_ptr<core::VirusTotalClient>(const std::string& key)>;
    KeyCommands(CommandContext& context, std::function<void()> reload_key, ClientFor client_for)
        : context_(context), reload_key_(std::move(reload_key)), client_for_(std::move(client_for)) {}

    // Opens the key dialog (modal, without a nested event loop).
    void open_key_dialog();
    // At a start without a usable key: asks whether to enter one now, and opens the dialog on "Ja".
    void offer_key_if_missing();
    // Opens the sender and product settings.
    void open_author_settings();
    // Opens the release rules that finished folder runs and website scans are judged by.
    void open_release_settings();

    // One counted request with the key (empty: the window's key) on the worker; `done` gets the outcome
    // on the window's thread. False, after telling the user, when no check could start.
    bool check_key(const std::string& key, std::function<void(const core::KeyCheck&)> done);

  private:
    CommandContext& context_;
    std::function<void()> reload_key_;
    ClientFor client_for_;
};

}  // namespace mcd::gui
