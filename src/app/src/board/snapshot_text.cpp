#include "snapshot_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_decode.hpp"

namespace kavelo::app {

namespace {

// Bytes a string holds as they are: anything but the quote, the backslash, control bytes and the lead
// bytes of multi-byte UTF-8 (checked one sequence at a time).
constexpr std::array<bool, 256> plain_string_bytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

bool is_space(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a plain ASCII member name, without "_" and lower-cased, holds "objectkey". The pattern has no
// border, so a mismatch restarts it at the current character.
bool ascii_names_object_key(std::string_view name) {
  constexpr std::string_view pattern = "objectkey";
  std::size_t matched = 0;
  for (char c : name) {
    if (c == '_') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != pattern[matched]) matched = 0;
    if (c == pattern[matched] && ++matched == pattern.size()) return true;
  }
  return false;
}

class Checker {
 public:
  Checker(std::string_view text, std::string_view keys_member, std::set<std::string>* keys)
      : begin_(reinterpret_cast<const unsigned char*>(text.data())),
        at_(begin_),
        end_(begin_ + text.size()),
        keys_member_(keys_member),
        keys_(keys) {}

  std::optional<CheckedText> check() {
    CheckedText checked;
    skip_space();
    if (at_ < end_ && *at_ == '{') {
      checked.object = true;
      if (!top_object(checked.members)) return std::nullopt;
    } else if (!value(0, false)) {
      return std::nullopt;
    }
    skip_space();
    if (at_ != end_) return std::nullopt;
    return checked;
  }

 private:
  void skip_space() {
    while (at_ < end_ && is_space(*at_)) ++at_;
  }

  std::size_t offset() const { return static_cast<std::size_t>(at_ - begin_); }

  // Consumes an object's '{' and, when it closes at once, its '}' too (`empty` set).
  bool open_object(bool& empty) {
    ++at_;
    skip_space();
    empty = at_ < end_ && *at_ == '}';
    if (empty) ++at_;
    return true;
  }

  // The next member's name as written, and whether it has escapes or bytes past ASCII; its ':' consumed and
  // the space after it skipped.
  bool member_name(std::string_view& name, bool& escaped, bool& ascii) {
    skip_space();
    const unsigned char* name_start = at_ + 1;
    escaped = false;
    ascii = true;
    if (!string(escaped, ascii)) return false;
    name = std::string_view(reinterpret_cast<const char*>(name_start), static_cast<std::size_t>(at_ - 1 - name_start));
    if (!colon()) return false;
    skip_space();
    return true;
  }

  bool top_object(std::vector<CheckedMember>& members) {
    bool empty = false;
    if (!open_object(empty) || empty) return true;
    for (;;) {
      std::string_view name;
      bool escaped = false;
      bool ascii = true;
      if (!member_name(name, escaped, ascii) || escaped) return false;
      for (const CheckedMember& member : members) {
        if (member.name == name) return false;
      }
      const std::size_t value_begin = offset();
      const bool gather = keys_ != nullptr && name == keys_member_;
      if (!value(1, gather)) return false;
      members.push_back({name, {value_begin, offset()}});
      if (!after_item('}')) return false;
      if (closed_) return true;
    }
  }

  bool colon() {
    skip_space();
    if (at_ == end_ || *at_ != ':') return false;
    ++at_;
    return true;
  }

  // After an item of a container: a comma and more, or its closing byte (closed_ set).
  bool after_item(unsigned char close) {
    skip_space();
    if (at_ == end_) return false;
    if (*at_ == close) {
      ++at_;
      closed_ = true;
      return true;
    }
    if (*at_ != ',') return false;
    ++at_;
    closed_ = false;
    return true;
  }

  // One value at the cursor; `depth` counts the containers around it. With `gather`, the object keys
  // inside it are gathered.
  bool value(std::size_t depth, bool gather) {
    skip_space();
    if (at_ == end_) return false;
    switch (*at_) {
      case '{':
        return object(depth + 1, gather);
      case '[':
        return array(depth + 1, gather);
      case '"': {
        bool escaped = false;
        bool ascii = true;
        return string(escaped, ascii);
      }
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number();
    }
  }

  bool object(std::size_t depth, bool gather) {
    // Refused one level early: the parser's own count then decides the limit and names it.
    if (depth >= quillmere::core::json_decode::max_nesting) return false;
    bool empty = false;
    if (!open_object(empty) || empty) return true;
    for (;;) {
      std::string_view name;
      bool escaped = false;
      bool ascii = true;
      if (!member_name(name, escaped, ascii)) return false;
      // Lower-casing a name that is not plain ASCII takes the full Unicode tables the key walk has.
      if (gather && (escaped || !ascii)) return false;
      if (gather && at_ < end_ && *at_ == '"' && ascii_names_object_key(name)) {
        if (!object_key()) return false;
      } else if (!value(depth, gather)) {
        return false;
      }
      if (!after_item('}')) return false;
      if (closed_) return true;
    }
  }

  // A string member whose name names an object key: its text is gathered when not empty.
  bool object_key() {
    const unsigned char* start = at_;
    bool escaped = false;
    bool ascii = true;
    if (!string(escaped, ascii)) return false;
    const std::string_view token(reinterpret_cast<const char*>(start), static_cast<std::size_t>(at_ - start));
    if (!escaped) {
      if (token.size() > 2) keys_->emplace(token.substr(1, token.size() - 2));
      return true;
    }
    const auto decoded = nlohmann::json::parse(token, nullptr, false);
    if (!decoded.is_string()) return false;
    const auto& key = decoded.get_ref<const std::string&>();
    if (!key.empty()) keys_->insert(key);
    return true;
  }

  bool array(std::size_t depth, bool gather) {
    if (depth >= quillmere::core::json_decode::max_nesting) return false;
    ++at_;
    skip_space();
    if (at_ < end_ && *at_ == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      if (!value(depth, gather)) return false;
      if (!after_item(']')) return false;
      if (closed_) return true;
    }
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size()) return false;
    if (std::string_view(reinterpret_cast<const char*>(at_), word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, and a double's range: the parser refuses a number that
  // overflows, and one that underflows is left to it too.
  bool number() {
    const unsigned char* start = at_;
    if (at_ < end_ && *at_ == '-') ++at_;
    if (at_ == end_ || !is_digit(*at_)) return false;
    if (*at_ == '0') {
      ++at_;
    } else {
      while (at_ < end_ && is_digit(*at_)) ++at_;
    }
    bool exponent = false;
    if (at_ < end_ && *at_ == '.') {
      ++at_;
      if (at_ == end_ || !is_digit(*at_)) return false;
      while (at_ < end_ && is_digit(*at_)) ++at_;
    }
    if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
      exponent = true;
      ++at_;
      if (at_ < end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !is_digit(*at_)) return false;
      while (at_ < end_ && is_digit(*at_)) ++at_;
    }
    // Up to 300 digits without an exponent no double overflows or underflows to nothing.
    if (!exponent && at_ - start <= 300) return true;
    double parsed = 0.0;
    const auto* first = reinterpret_cast<const char*>(start);
    const auto [end, error] = std::from_chars(first, reinterpret_cast<const char*>(at_), parsed);
    return error == std::errc() && end == reinterpret_cast<const char*>(at_) && std::isfinite(parsed);
  }

  // A string at the cursor (its opening quote), the cursor left after its closing quote; `escaped` and
  // `ascii` say whether it held an escape or a byte past ASCII.
  bool string(bool& escaped, bool& ascii) {
    if (at_ == end_ || *at_ != '"') return false;
    ++at_;
    for (;;) {
      while (at_ < end_ && plain_string_bytes[*at_]) ++at_;
      if (at_ == end_) return false;
      const unsigned char c = *at_;
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        escaped = true;
        if (!escape()) return false;
      } else if (c >= 0x80) {
        ascii = false;
        if (!utf8_sequence()) return false;
      } else {
        return false;  // a control byte
      }
    }
  }

  bool escape() {
    ++at_;
    if (at_ == end_) return false;
    switch (*at_) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        ++at_;
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    ++at_;
    const int unit = code_unit();
    if (unit < 0) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
    if (unit < 0xD800 || unit > 0xDBFF) return true;
    if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
    at_ += 2;
    const int low = code_unit();
    return low >= 0xDC00 && low <= 0xDFFF;
  }

  // Four hex digits after "\u".
  int code_unit() {
    if (end_ - at_ < 4) return -1;
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_digit(at_[i]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    at_ += 4;
    return unit;
  }

  // One multi-byte UTF-8 sequence: no overlong form, no surrogate, nothing past U+10FFFF.
  bool utf8_sequence() {
    const unsigned char lead = *at_;
    int continuation = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuation = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuation = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end_ - at_ <= continuation) return false;
    if (at_[1] < low || at_[1] > high) return false;
    for (int i = 2; i <= continuation; ++i) {
      if (at_[i] < 0x80 || at_[i] > 0xBF) return false;
    }
    at_ += continuation + 1;
    return true;
  }

  const unsigned char* begin_;
  const unsigned char* at_;
  const unsigned char* end_;
  std::string_view keys_member_;
  std::set<std::string>* keys_;
  bool closed_ = false;
};

}  // namespace

std::optional<CheckedText> check_json_text(std::string_view text, std::string_view keys_member,
                                           std::set<std::string>* keys) {
  return Checker(text, keys_member, keys).check();
}

const CheckedMember* find_member(const CheckedText& checked, std::string_view name) {
  for (const CheckedMember& member : checked.members) {
    if (member.name == name) return &member;
  }
  return nullptr;
}

std::int64_t snapshot_seq_of(const nlohmann::json& value) {
  if (!value.is_number_integer()) return 0;
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return 0;
  return value.get<std::int64_t>();
}

std::int64_t snapshot_seq_of(std::string_view value_text) {
  const auto parsed = nlohmann::json::parse(value_text, nullptr, false);
  return snapshot_seq_of(parsed);
}

std::optional<std::string> string_of(std::string_view value_text) {
  auto parsed = nlohmann::json::parse(value_text, nullptr, false);
  if (!parsed.is_string()) return std::nullopt;
  return std::move(parsed.get_ref<std::string&>());
}

}  // namespace kavelo::app
