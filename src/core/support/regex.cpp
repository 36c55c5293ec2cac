#define PCRE2_CODE_UNIT_WIDTH 8

#include "core/support/regex.h"

#include <pcre2.h>

#include <new>
#include <stdexcept>
#include <string>

#include "core/support/text.h"

namespace mcd::support {

struct Regex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

struct RegexMatcher::Data {
    pcre2_match_data* data = nullptr;
    ~Data() { pcre2_match_data_free(data); }
};

Regex::Regex(std::string_view pattern) : code_(std::make_unique<Code>()) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    if (code_->code == nullptr) {
        throw std::logic_error("Suchmuster ist ungültig.");
    }
    pcre2_jit_compile(code_->code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter on failure
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view subject) const {
    // Invalid UTF-8 (possible in file names off Windows) is replaced before matching in UTF mode.
    std::string valid;
    if (!is_valid_utf8(subject)) {
        valid = sanitize_utf8(subject);
        subject = valid;
    }
    RegexMatcher matcher(*this);
    return matcher.find(subject, 0).has_value();
}

RegexMatcher::RegexMatcher(const Regex& regex) : regex_(regex), data_(std::make_unique<Data>()) {
    data_->data = pcre2_match_data_create_from_pattern(regex_.code_->code, nullptr);
    if (data_->data == nullptr) {
        throw std::bad_alloc();
    }
}

RegexMatcher::~RegexMatcher() = default;

std::optional<RegexMatch> RegexMatcher::find(std::string_view subject, std::size_t start, bool anchored) {
    const std::uint32_t options = PCRE2_NO_UTF_CHECK | (anchored ? PCRE2_ANCHORED : 0u);
    if (pcre2_match(regex_.code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                    options, data_->data, nullptr) < 0) {
        return std::nullopt;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_->data);
    return RegexMatch{ovector[0], ovector[1]};
}

}  // namespace mcd::support
