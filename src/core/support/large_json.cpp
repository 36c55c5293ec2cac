#include "core/support/large_json.h"

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <unordered_map>
#include <vector>

namespace mcd::support {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t FIRST_BLOCK_BYTES = std::size_t{1} << 16;
constexpr std::size_t BLOCK_BYTES = std::size_t{1} << 20;
constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// The bytes that matter to the scanner between strings, and inside them.
constexpr std::array<bool, 256> bytes_table(std::string_view bytes) {
    std::array<bool, 256> table{};
    for (const char c : bytes) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}
constexpr auto STRUCTURAL = bytes_table("\"{}[]");
constexpr auto STRING_STOP = bytes_table("\"\\");

bool is_space(int c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Printable ASCII without backslash: a name that stands for itself between its quotes.
bool is_plain_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '\\'; });
}

// Finds where the members and items of an object begin and end. It knows strings, escapes and brackets
// and nothing more: every piece it cuts out is checked by the real parser afterwards.
class PieceScanner {
  public:
    explicit PieceScanner(std::string_view text) : view_(text) {}
    explicit PieceScanner(std::istream& in) : in_(&in) {}

    JsonVisit run(const JsonObjectVisitor& visitor) {
        skip_space();
        if (peek() != '{') {
            return JsonVisit::malformed;
        }
        const JsonVisit visit =
            entries('{', [&](const std::string& key) { return top_member(visitor, key); });
        if (visit != JsonVisit::complete) {
            return visit;
        }
        return at_end() ? JsonVisit::complete : JsonVisit::malformed;
    }

  private:
    // The entries of the object or array whose opening bracket is at the position, up to and past its
    // closing bracket. `entry` takes each value (with its name; empty in an array) and says whether to go
    // on (complete), or stops the reading.
    template <class Entry>
    JsonVisit entries(char bracket, Entry&& entry) {
        const char closing = bracket == '{' ? '}' : ']';
        ++pos_;
        skip_space();
        if (peek() == closing) {
            ++pos_;
            return JsonVisit::complete;
        }
        std::string key;
        for (;;) {
            if (bracket == '{' && !read_key(key)) {
                return JsonVisit::malformed;
            }
            const JsonVisit visit = entry(key);
            if (visit != JsonVisit::complete) {
                return visit;
            }
            skip_space();
            const int next = peek();
            ++pos_;
            if (next == closing) {
                return JsonVisit::complete;
            }
            if (next != ',') {
                return JsonVisit::malformed;
            }
            skip_space();
        }
    }

    JsonVisit top_member(const JsonObjectVisitor& visitor, const std::string& key) {
        const int first = peek();
        if ((first == '{' || first == '[') && visitor.expand && visitor.expand(key)) {
            return run_expanded(visitor, key, static_cast<char>(first));
        }
        if (visitor.member_at) {
            return cut_value(
                [&](std::string_view raw) { return visitor.member_at(key, raw, dropped_ + keep_); });
        }
        return cut_value([&](std::string_view raw) { return !visitor.member || visitor.member(key, raw); });
    }

    JsonVisit run_expanded(const JsonObjectVisitor& visitor, const std::string& key, char bracket) {
        if (visitor.open && !visitor.open(key, bracket)) {
            return JsonVisit::stopped;
        }
        const JsonVisit visit = entries(bracket, [&](const std::string& item_key) {
            return cut_value(
                [&](std::string_view raw) { return !visitor.item || visitor.item(key, item_key, raw); });
        });
        if (visit != JsonVisit::complete) {
            return visit;
        }
        if (visitor.close && !visitor.close(key)) {
            return JsonVisit::stopped;
        }
        return JsonVisit::complete;
    }

    // Moves past the value at the position and hands its raw text to `take`, which says whether to go on.
    template <class Take>
    JsonVisit cut_value(Take&& take) {
        keep_ = pos_;
        if (!skip_value()) {
            return JsonVisit::malformed;
        }
        const bool go_on = take(piece());
        keep_ = NONE;
        return go_on ? JsonVisit::complete : JsonVisit::stopped;
    }

    // A member name and its colon; leaves the position at the value.
    bool read_key(std::string& key) {
        if (peek() != '"') {
            return false;
        }
        keep_ = pos_;
        if (!skip_value()) {
            return false;
        }
        const std::string_view raw = piece();
        keep_ = NONE;
        if (is_plain_ascii(raw.substr(1, raw.size() - 2))) {
            key.assign(raw.substr(1, raw.size() - 2));
        } else {
            // Escapes, control characters and non-ASCII bytes: the real parser decodes and checks them.
            auto decoded = parse_json_string(raw);
            if (!decoded) {
                return false;
            }
            key = std::move(*decoded);
        }
        skip_space();
        if (peek() != ':') {
            return false;
        }
        ++pos_;
        skip_space();
        return true;
    }

    // Moves past one value: a string, a container with everything in it, or a bare word or number. The
    // bytes that change nothing are passed over through a table, since this scan reads every byte of files
    // of hundreds of megabytes.
    bool skip_value() {
        const int first = peek();
        if (first < 0) {
            return false;
        }
        const bool container = first == '{' || first == '[';
        const bool string = first == '"';
        int depth = 0;
        bool in_string = false;
        bool escaped = false;
        for (;;) {
            if (pos_ >= buffer().size() && !more()) {
                return !container && !string && pos_ > keep_;  // a bare word may end the text
            }
            const char* data = buffer().data();
            const std::size_t size = buffer().size();
            while (pos_ < size) {
                if (in_string) {
                    if (escaped) {
                        ++pos_;
                        escaped = false;
                        continue;
                    }
                    pos_ = skip_to<'"', '\\'>(STRING_STOP, data, pos_, size);
                    if (pos_ >= size) {
                        continue;
                    }
                    if (data[pos_++] == '\\') {
                        escaped = true;
                        continue;
                    }
                    in_string = false;
                    if (string || (container && depth == 0)) {
                        return true;
                    }
                    continue;
                }
                if (!container && !string) {
                    const char c = data[pos_];
                    if (c == ',' || c == '}' || c == ']' || is_space(c) || c == '"' || c == '{' || c == '[') {
                        return pos_ > keep_;
                    }
                    ++pos_;
                    continue;
                }
                pos_ = skip_to<'"', '{', '}', '[', ']'>(STRUCTURAL, data, pos_, size);
                if (pos_ >= size) {
                    break;
                }
                const char c = data[pos_++];
                if (c == '"') {
                    in_string = true;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (--depth == 0) {  // '}' or ']'
                    return true;
                }
            }
        }
    }

    // The first position from `from` on whose byte is in `table`, or `size`. Where the processor has SSE2
    // (every x86-64), sixteen bytes are looked at at once.
    template <char... Bytes>
    static std::size_t skip_to(const std::array<bool, 256>& table, const char* data, std::size_t from,
                               std::size_t size) {
#if defined(__SSE2__)
        while (from + 16 <= size) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
            __m128i hits = _mm_setzero_si128();
            ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(Bytes)))), ...);
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
            if (mask != 0) {
                return from + static_cast<std::size_t>(__builtin_ctz(mask));
            }
            from += 16;
        }
#endif
        while (from < size && !table[static_cast<unsigned char>(data[from])]) {
            ++from;
        }
        return from;
    }

    void skip_space() {
        while (is_space(peek())) {
            ++pos_;
        }
    }

    bool at_end() {
        skip_space();
        return peek() < 0;
    }

    int peek() {
        while (pos_ >= buffer().size()) {
            if (!more()) {
                return -1;
            }
        }
        return static_cast<unsigned char>(buffer()[pos_]);
    }

    std::string_view buffer() const {
        return in_ ? std::string_view(storage_.get(), size_) : view_;
    }
    std::string_view piece() const {
        return buffer().substr(keep_, pos_ - keep_);
    }

    // Reads the next block, dropping what lies before the piece being cut out (or before the position).
    // Blocks start small, so that a short file costs little, and grow to BLOCK_BYTES.
    bool more() {
        if (!in_ || !*in_) {
            return false;
        }
        const std::size_t drop = keep_ == NONE ? pos_ : keep_;
        if (drop > 0) {
            std::memmove(storage_.get(), storage_.get() + drop, size_ - drop);
            size_ -= drop;
            pos_ -= drop;
            dropped_ += drop;
            if (keep_ != NONE) {
                keep_ -= drop;
            }
        }
        if (size_ + block_ > capacity_) {
            const std::size_t capacity = std::max(size_ + block_, 2 * capacity_);
            auto grown = std::make_unique_for_overwrite<char[]>(capacity);
            if (size_ > 0) {
                std::memcpy(grown.get(), storage_.get(), size_);
            }
            storage_ = std::move(grown);
            capacity_ = capacity;
        }
        in_->read(storage_.get() + size_, static_cast<std::streamsize>(block_));
        const auto got = static_cast<std::size_t>(in_->gcount());
        size_ += got;
        block_ = std::min(2 * block_, BLOCK_BYTES);
        return got > 0;
    }

    std::istream* in_ = nullptr;
    std::unique_ptr<char[]> storage_;  // what was read from `in_` and is still needed: size_ bytes
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t block_ = FIRST_BLOCK_BYTES;
    std::string_view view_;
    std::size_t pos_ = 0;
    std::size_t keep_ = NONE;    // start of the piece being cut out
    std::uint64_t dropped_ = 0;  // bytes of the stream before the start of `storage_`
};

simdjson::dom::parser& thread_parser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

Json to_json(simdjson::dom::element element);

Json object_to_json(simdjson::dom::object object) {
    Json out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(object.size());
    // Small objects look repeated names up directly; large ones through an index of their names, which
    // stay in place because the members were reserved in advance.
    constexpr std::size_t DIRECT_LOOKUP = 16;
    std::unordered_map<std::string_view, std::size_t> index;
    for (const auto field : object) {
        const std::string_view key = field.key;
        std::size_t found = NONE;
        if (members.size() <= DIRECT_LOOKUP) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if ((members.begin() + static_cast<std::ptrdiff_t>(i))->first == key) {
                    found = i;
                    break;
                }
            }
        } else {
            if (index.empty()) {
                for (std::size_t i = 0; i < members.size(); ++i) {
                    index.emplace((members.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
                }
            }
            if (const auto hit = index.find(key); hit != index.end()) {
                found = hit->second;
            }
        }
        if (found != NONE) {
            (members.begin() + static_cast<std::ptrdiff_t>(found))->second = to_json(field.value);
            continue;
        }
        members.emplace_back(std::string(key), to_json(field.value));
        if (!index.empty()) {
            index.emplace(members.back().first, members.size() - 1);
        }
    }
    return out;
}

Json to_json(simdjson::dom::element element) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
        case Type::OBJECT:
            return object_to_json(element.get_object().value_unsafe());
        case Type::ARRAY: {
            Json out = Json::array();
            auto& items = out.get_ref<Json::array_t&>();
            const simdjson::dom::array array = element.get_array().value_unsafe();
            items.reserve(array.size());
            for (const simdjson::dom::element child : array) {
                items.push_back(to_json(child));
            }
            return out;
        }
        case Type::INT64: {
            // Non-negative integers are unsigned, as nlohmann's own parser makes them.
            const std::int64_t value = element.get_int64().value_unsafe();
            return value >= 0 ? Json(static_cast<std::uint64_t>(value)) : Json(value);
        }
        case Type::UINT64:
            return Json(element.get_uint64().value_unsafe());
        case Type::DOUBLE:
            return Json(element.get_double().value_unsafe());
        case Type::STRING:
            return Json(std::string(element.get_string().value_unsafe()));
        case Type::BOOL:
            return Json(element.get_bool().value_unsafe());
        case Type::NULL_VALUE:
            break;
    }
    return Json(nullptr);
}

// Adds a member to an object under construction, replacing the value of a repeated name in place.
class ObjectBuilder {
  public:
    explicit ObjectBuilder(Json& target) : target_(target) {}

    void set(std::string_view key, Json value) {
        auto& members = target_.get_ref<Json::object_t&>();
        if (const auto found = index_.find(std::string(key)); found != index_.end()) {
            (members.begin() + static_cast<std::ptrdiff_t>(found->second))->second = std::move(value);
            return;
        }
        index_.emplace(std::string(key), members.size());
        members.emplace_back(std::string(key), std::move(value));
    }

  private:
    Json& target_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace

JsonVisit visit_json_object_text(std::string_view text, const JsonObjectVisitor& visitor) {
    PieceScanner scanner(text);
    return scanner.run(visitor);
}

JsonVisit visit_json_object_file(const fs::path& path, const JsonObjectVisitor& visitor) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return JsonVisit::malformed;
    }
    PieceScanner scanner(in);
    return scanner.run(visitor);
}

// simdjson refuses some texts that the standard parser reads (integers beyond 64 bits, numbers beyond a
// double, nesting deeper than its limit). What simdjson refuses is handed to the standard parser, whose
// verdict and value then count, so that both readers agree on every file; only damaged or unusual pieces
// take that slower path.
std::optional<Json> parse_json_linear(std::string_view text) {
    simdjson::dom::element root;
    if (thread_parser().parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS) {
        return parse_json(text);
    }
    return to_json(root);
}

bool is_json(std::string_view text) {
    simdjson::dom::element root;
    if (thread_parser().parse(text.data(), text.size(), true).get(root) == simdjson::SUCCESS) {
        return true;
    }
    return parse_json(text).has_value();
}

std::optional<std::string> parse_json_string(std::string_view raw) {
    simdjson::dom::element root;
    if (thread_parser().parse(raw.data(), raw.size(), true).get(root) != simdjson::SUCCESS) {
        const auto value = parse_json(raw);
        if (!value || !value->is_string()) {
            return std::nullopt;
        }
        return value->get<std::string>();
    }
    std::string_view value;
    if (root.get_string().get(value) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<Json> read_json_file_linear(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    int first = in.peek();
    while (is_space(first)) {
        in.get();
        first = in.peek();
    }
    if (first != '{') {
        // Not an object: small in every file of ours, read whole.
        const auto text = read_text_file(path);
        return text ? parse_json_linear(*text) : std::nullopt;
    }
    in.seekg(0);

    Json result = Json::object();
    ObjectBuilder top(result);
    Json open_value;
    std::optional<ObjectBuilder> open_builder;
    bool broken = false;
    JsonObjectVisitor visitor;
    visitor.expand = [](std::string_view) { return true; };
    visitor.member = [&](std::string_view key, std::string_view raw) {
        auto value = parse_json_linear(raw);
        if (!value) {
            broken = true;
            return false;
        }
        top.set(key, std::move(*value));
        return true;
    };
    visitor.open = [&](std::string_view, char bracket) {
        open_value = bracket == '{' ? Json::object() : Json::array();
        open_builder.reset();
        if (bracket == '{') {
            open_builder.emplace(open_value);
        }
        return true;
    };
    visitor.item = [&](std::string_view, std::string_view item_key, std::string_view raw) {
        auto value = parse_json_linear(raw);
        if (!value) {
            broken = true;
            return false;
        }
        if (open_builder) {
            open_builder->set(item_key, std::move(*value));
        } else {
            open_value.get_ref<Json::array_t&>().push_back(std::move(*value));
        }
        return true;
    };
    visitor.close = [&](std::string_view key) {
        open_builder.reset();
        top.set(key, std::move(open_value));
        return true;
    };
    PieceScanner scanner(in);
    if (scanner.run(visitor) != JsonVisit::complete || broken) {
        return std::nullopt;
    }
    return result;
}

std::string one_line_json(std::string_view indented) {
    std::string out;
    out.reserve(indented.size());
    for (std::size_t i = 0; i < indented.size(); ++i) {
        const char c = indented[i];
        if (c == '\n' || c == '\r') {
            while (i + 1 < indented.size() && is_space(indented[i + 1])) {
                ++i;
            }
            continue;
        }
        out += c;
    }
    return out;
}

std::uint64_t text_fingerprint(std::string_view text) {
    constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ULL;
    std::uint64_t hash = 0xCBF29CE484222325ULL ^ text.size();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        hash = (hash ^ word) * MULTIPLIER;
        hash ^= hash >> 29;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, text.data() + i, text.size() - i);
    hash = (hash ^ tail) * MULTIPLIER;
    return hash ^ (hash >> 32);
}

}  // namespace mcd::support
