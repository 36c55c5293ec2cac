#include "core/support/header_visitor.h"

#include <string>
#include <utility>

namespace mcd::support {

JsonObjectVisitor header_visitor(Json& header, bool& broken) {
    JsonObjectVisitor visitor;
    visitor.expand = [](std::string_view key) { return key == "records"; };
    visitor.member = [&header, &broken](std::string_view key, std::string_view raw) {
        auto value = parse_json_linear(raw);
        if (!value) {
            broken = true;
            return false;
        }
        if (key != "records") {
            header[std::string(key)] = std::move(*value);
        }
        return true;
    };
    return visitor;
}

}  // namespace mcd::support
