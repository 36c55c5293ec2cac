#pragma once

namespace mcd::standin {

// The key the stand-in expects unless it is given another one. A test value, not a real key.
inline constexpr const char* DEFAULT_TEST_KEY =
    "5a7e1c0ffee0d15ea5e0000000000000000000000000000000000000000f1e1d";

}  // namespace mcd::standin
