#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace mcd::support {

// Start and end offset (bytes) of a match.
struct RegexMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A Perl-compatible pattern compiled once: UTF-8 with Unicode properties (\d, \w and (?i) as in Perl),
// with the JIT where the library offers it (the interpreter otherwise). A compiled pattern may be shared
// between threads; a RegexMatcher may not.
class Regex {
  public:
    // Throws std::logic_error when the pattern does not compile.
    explicit Regex(std::string_view pattern);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // Whether the pattern matches anywhere in `subject`; invalid UTF-8 is replaced before matching.
    bool search(std::string_view subject) const;

  private:
    friend class RegexMatcher;
    struct Code;
    std::unique_ptr<Code> code_;
};

// Repeated matching of one pattern over valid UTF-8 text, reusing its match data.
class RegexMatcher {
  public:
    explicit RegexMatcher(const Regex& regex);
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // The first match in `subject` at or after `start`; `anchored`: only a match that begins at `start`.
    std::optional<RegexMatch> find(std::string_view subject, std::size_t start, bool anchored = false);

  private:
    struct Data;
    const Regex& regex_;
    std::unique_ptr<Data> data_;
};

}  // namespace mcd::support
