#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/utils/text.hpp"
#include "quillmere/utils/utf8.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace quillmere::core::json_decode {

std::string display_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // The shortest round-trip digits come in scientific form ("d.ddde+XX"); lay them out positionally.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto exponent_at = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, exponent_at);
  int exponent = 0;
  std::from_chars(scientific.data() + exponent_at + 1 + (scientific[exponent_at + 1] == '+' ? 1 : 0),
                  scientific.data() + scientific.size(), exponent);

  std::string out;
  if (!mantissa.empty() && mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  const int digit_count = static_cast<int>(digits.size());
  if (exponent >= digit_count - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent - (digit_count - 1)), '0');
    out += ".0";
  } else if (exponent >= 0) {
    out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(exponent + 1));
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string describe(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Type::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Type::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Type::number_float: return fmt::format("floating point `{}`", display_float(value.get<double>()));
    case Type::string: return "string " + json_decode::quoted(value.get_ref<const std::string&>());
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    case Type::discarded: break;
  }
  return "unit value";
}

std::string missing_field(std::string_view field) { return fmt::format("missing field `{}`", field); }

std::string duplicate_field(std::string_view field) { return fmt::format("duplicate field `{}`", field); }

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string invalid_value(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(value), expected);
}

std::string unknown_variant(std::string_view given, std::span<const std::string_view> variants) {
  std::string out = fmt::format("unknown variant `{}`, expected one of ", given);
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", variants[i]);
  }
  return out;
}

std::expected<std::size_t, std::string> decode_variant_tag(const nlohmann::json& tag,
                                                           std::span<const std::string_view> variants) {
  if (!tag.is_string()) return std::unexpected(invalid_type(tag, "variant identifier"));
  const auto& name = tag.get_ref<const std::string&>();
  for (std::size_t kind = 0; kind < variants.size(); ++kind) {
    if (variants[kind] == name) return kind;
  }
  return std::unexpected(unknown_variant(name, variants));
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string elements_in_sequence(std::size_t fields) {
  return fields == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", fields);
}

std::expected<std::uint64_t, std::string> decode_u64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
    return std::unexpected(invalid_value(value, "u64"));
  }
  return std::unexpected(invalid_type(value, "u64"));
}

namespace {

// What a byte means to the nesting count, outside strings and inside them.
enum ByteRole : std::uint8_t { Plain, Quote, Backslash, Open, Close };

constexpr std::array<std::uint8_t, 256> byte_roles(bool in_string) {
  std::array<std::uint8_t, 256> roles{};
  roles['"'] = Quote;
  if (in_string) {
    roles['\\'] = Backslash;
  } else {
    roles['['] = roles['{'] = Open;
    roles[']'] = roles['}'] = Close;
  }
  return roles;
}

constexpr auto outside_roles = byte_roles(false);
constexpr auto inside_roles = byte_roles(true);

}  // namespace

std::optional<std::string> text_nesting_fault(std::string_view text) { return text_nesting_fault(text, max_nesting); }

std::optional<std::string> text_nesting_fault(std::string_view text, std::size_t limit) {
  const auto* byte = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = byte + text.size();
  std::size_t depth = 0;
  while (byte < end) {
    while (byte < end && outside_roles[*byte] == Plain) ++byte;
    if (byte == end) break;
    switch (outside_roles[*byte++]) {
      case Open:
        if (++depth > limit) return std::string("recursion limit exceeded");
        break;
      case Close:
        if (depth > 0) --depth;
        break;
      default:  // a string: up to its closing quote, escapes skipped
        for (;;) {
          while (byte < end && inside_roles[*byte] == Plain) ++byte;
          if (byte == end) return std::nullopt;
          if (inside_roles[*byte++] == Quote) break;
          if (byte < end) ++byte;
        }
        break;
    }
  }
  return std::nullopt;
}

std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text) {
  return parse_outside_json(text, max_nesting);
}

std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text, std::size_t limit) {
  if (auto fault = text_nesting_fault(text, limit)) return std::unexpected(std::move(*fault));
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

namespace {

// The tree builder of a parse with the nesting counted on the way: refusing a container past the limit
// ends the parse there, before anything deeper is built.
class BoundedDomBuilder {
 public:
  using json = nlohmann::json;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  explicit BoundedDomBuilder(json& result) : builder_(result, true) {}

  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return builder_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) { return builder_.number_float(value, text); }
  bool string(string_t& value) { return builder_.string(value); }
  bool binary(binary_t& value) { return builder_.binary(value); }
  bool start_object(std::size_t size) { return open() && builder_.start_object(size); }
  bool key(string_t& value) { return builder_.key(value); }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t size) { return open() && builder_.start_array(size); }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return builder_.parse_error(position, token, error);
  }

  bool too_deep() const { return too_deep_; }

 private:
  bool open() {
    if (++depth_ <= max_nesting) return true;
    too_deep_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<json> builder_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

namespace {

// A direct reader of well-formed JSON text into the tree, for the large texts parse_nested_json reads.
// The general parser spends most of its time per byte (each one read through its input adapter and kept
// for its error message) and per member (found in the map before it is filled); this one scans runs of
// plain bytes at once and builds each value in its place. It accepts only texts the general parser accepts,
// building the same tree, and gives up on everything else: the caller hands a refused text to the general
// parser for its verdict and message. Faults, the byte order mark, numbers out of range and nesting past
// the limit all go that way.
class TreeReader {
 public:
  using json = nlohmann::json;

  explicit TreeReader(std::string_view text)
      : at_(reinterpret_cast<const unsigned char*>(text.data())), end_(at_ + text.size()) {}
  TreeReader(const unsigned char* at, const unsigned char* end) : at_(at), end_(end) {}

  // The whole text as one value, or false when it is refused.
  bool read(json& out) {
    skip_space();
    if (!value(out, 0)) return false;
    skip_space();
    return at_ == end_;
  }

  const unsigned char* position() const { return at_; }

  void skip_space() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::string_view(reinterpret_cast<const char*>(at_), word.size()) != word) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  // `depth`: the containers around the value.
  bool value(json& out, std::size_t depth) {
    if (at_ == end_) return false;
    switch (*at_) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        if (!literal("true")) return false;
        out = true;
        return true;
      case 'f':
        if (!literal("false")) return false;
        out = false;
        return true;
      case 'n':
        if (!literal("null")) return false;
        out = nullptr;
        return true;
      default: return number(out);
    }
  }

  bool object(json& out, std::size_t depth) {
    if (depth > max_nesting) return false;
    ++at_;
    out = json::object();
    auto& members = out.get_ref<json::object_t&>();
    skip_space();
    if (at_ < end_ && *at_ == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      if (at_ == end_ || *at_ != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip_space();
      if (at_ == end_ || *at_ != ':') return false;
      ++at_;
      skip_space();
      // A repeated key keeps its place and takes the later value.
      json& member = members.insert_or_assign(std::move(key), json()).first->second;
      if (!value(member, depth)) return false;
      skip_space();
      if (at_ == end_) return false;
      if (*at_ == '}') {
        ++at_;
        return true;
      }
      if (*at_ != ',') return false;
      ++at_;
      skip_space();
    }
  }

  bool array(json& out, std::size_t depth) {
    if (depth > max_nesting) return false;
    ++at_;
    out = json::array();
    skip_space();
    if (at_ < end_ && *at_ == ']') {
      ++at_;
      return true;
    }
    // The elements gather in this depth's buffer and move into an array of exactly their number: grown
    // in place, a pair of coordinates (the commonest array of a board) would take three blocks for two.
    std::vector<json>& pending = pending_elements(depth);
    pending.clear();
    const bool read = elements(pending, depth);
    if (read) {
      auto& elements = out.get_ref<json::array_t&>();
      elements.reserve(pending.size());
      std::move(pending.begin(), pending.end(), std::back_inserter(elements));
    }
    release_pending(pending);
    return read;
  }

  // The elements of an array after its '[' up to its ']', appended to `pending`.
  bool elements(std::vector<json>& pending, std::size_t depth) {
    for (;;) {
      if (!value(pending.emplace_back(), depth)) return false;
      skip_space();
      if (at_ == end_) return false;
      if (*at_ == ']') {
        ++at_;
        return true;
      }
      if (*at_ != ',') return false;
      ++at_;
      skip_space();
    }
  }

  // One buffer per depth, so that an array read inside another's element keeps the outer one's elements;
  // the list has room for every depth at once, so a deeper buffer never moves a shallower one.
  static std::vector<json>& pending_elements(std::size_t depth) {
    thread_local std::vector<std::vector<json>> buffers(max_nesting + 1);
    return buffers[depth];
  }
  // A buffer keeps its room for the next array of its depth, unless a long array (a snapshot's entity
  // list) grew it: the thread would otherwise hold that much for good.
  static void release_pending(std::vector<json>& pending) {
    constexpr std::size_t kept_elements = 4096;
    if (pending.capacity() > kept_elements) {
      std::vector<json>().swap(pending);
    } else {
      pending.clear();
    }
  }

  // One UTF-8 sequence of two to four bytes starting at at_, checked as strictly as the general parser does
  // (no overlong forms, no surrogates, nothing past U+10FFFF); at_ moves past it.
  bool multibyte() {
    const std::size_t length = utils::utf8_sequence_length(
        std::string_view(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(end_ - at_)));
    at_ += length;
    return length != 0;
  }

  // Four hexadecimal digits after "\\u"; -1 when they are not.
  int hex4() {
    if (end_ - at_ < 4) return -1;
    int code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = utils::hex_digit_value(static_cast<char>(*at_++));
      if (digit < 0) return -1;
      code = code * 16 + digit;
    }
    return code;
  }


  // The escape after a backslash (at_ just past it), appended decoded.
  bool escape(std::string& out) {
    if (at_ == end_) return false;
    const unsigned char kind = *at_++;
    switch (kind) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return false;
    }
    const int first = hex4();
    if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return false;
    if (first < 0xD800 || first > 0xDBFF) {
      utils::append_utf8(out, static_cast<std::uint32_t>(first));
      return true;
    }
    // A high surrogate stands only before an escaped low one.
    if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
    at_ += 2;
    const int second = hex4();
    if (second < 0xDC00 || second > 0xDFFF) return false;
    utils::append_utf8(out, 0x10000u + ((static_cast<std::uint32_t>(first) - 0xD800u) << 10) +
                         (static_cast<std::uint32_t>(second) - 0xDC00u));
    return true;
  }

  // A string from its opening quote; at_ moves past the closing one.
  bool string(std::string& out) {
    ++at_;
    const unsigned char* run = at_;
    for (;;) {
      while (at_ < end_ && *at_ >= 0x20 && *at_ < 0x80 && *at_ != '"' && *at_ != '\\') ++at_;
      if (at_ == end_) return false;
      const unsigned char byte = *at_;
      if (byte == '"') {
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at_ - run));
        ++at_;
        return true;
      }
      if (byte == '\\') {
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at_ - run));
        ++at_;
        if (!escape(out)) return false;
        run = at_;
        continue;
      }
      if (byte < 0x20 || !multibyte()) return false;  // a control character or broken UTF-8
    }
  }

  static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

  // The number grammar of JSON; integers as the general parser keeps them (unsigned when not negative,
  // a floating point number when they do not fit 64 bits).
  bool number(json& out) {
    const unsigned char* first = at_;
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_ || !is_digit(*at_)) return false;
    if (*at_ == '0') {
      ++at_;
    } else {
      while (at_ < end_ && is_digit(*at_)) ++at_;
    }
    bool integral = true;
    if (at_ < end_ && *at_ == '.') {
      integral = false;
      ++at_;
      if (at_ == end_ || !is_digit(*at_)) return false;
      while (at_ < end_ && is_digit(*at_)) ++at_;
    }
    if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
      integral = false;
      ++at_;
      if (at_ < end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !is_digit(*at_)) return false;
      while (at_ < end_ && is_digit(*at_)) ++at_;
    }
    const char* begin = reinterpret_cast<const char*>(first);
    const char* stop = reinterpret_cast<const char*>(at_);
    if (integral) {
      if (negative) {
        std::int64_t value = 0;
        if (const auto read = std::from_chars(begin, stop, value); read.ec == std::errc{} && read.ptr == stop) {
          out = value;
          return true;
        }
      } else {
        std::uint64_t value = 0;
        if (const auto read = std::from_chars(begin, stop, value); read.ec == std::errc{} && read.ptr == stop) {
          out = value;
          return true;
        }
      }
    }
    // Out of range (too large, or too small to be told from zero) goes to the general parser.
    double value = 0.0;
    const auto read = std::from_chars(begin, stop, value);
    if (read.ec != std::errc{} || read.ptr != stop || !std::isfinite(value)) return false;
    out = value;
    return true;
  }

  const unsigned char* at_;
  const unsigned char* end_;
};

}  // namespace

JsonTextCursor::JsonTextCursor(std::string_view text)
    : at_(reinterpret_cast<const unsigned char*>(text.data())), end_(at_ + text.size()) {}

bool JsonTextCursor::next_is(char byte) {
  TreeReader reader(at_, end_);
  reader.skip_space();
  at_ = reader.position();
  return at_ < end_ && *at_ == static_cast<unsigned char>(byte);
}

bool JsonTextCursor::enter(char open, bool object) {
  if (!next_is(open) || open_.size() + 1 > max_nesting) return false;
  ++at_;
  open_.push_back(object ? 'o' : 'a');
  return true;
}

bool JsonTextCursor::enter_object() { return enter('{', true); }
bool JsonTextCursor::enter_array() { return enter('[', false); }

// Before an item of the innermost container: its closing byte ends it, a comma separates a later item.
bool JsonTextCursor::separator(char close, bool& more) {
  TreeReader reader(at_, end_);
  reader.skip_space();
  at_ = reader.position();
  if (at_ == end_) return false;
  char& state = open_.back();
  const bool first = state == 'o' || state == 'a';
  if (*at_ == static_cast<unsigned char>(close)) {
    ++at_;
    open_.pop_back();
    more = false;
    return true;
  }
  if (!first) {
    if (*at_ != ',') return false;
    ++at_;
    reader = TreeReader(at_, end_);
    reader.skip_space();
    at_ = reader.position();
  } else {
    state = state == 'o' ? 'O' : 'A';
  }
  more = true;
  return true;
}

bool JsonTextCursor::next_member(bool& more, std::string& key) {
  if (open_.empty() || (open_.back() != 'o' && open_.back() != 'O')) return false;
  if (!separator('}', more)) return false;
  if (!more) return true;
  // "{,}" and "{"a":1,}" are faults: after a comma a key must follow.
  if (at_ == end_ || *at_ != '"') return false;
  TreeReader reader(at_, end_);
  key.clear();
  if (!reader.string(key)) return false;
  reader.skip_space();
  at_ = reader.position();
  if (at_ == end_ || *at_ != ':') return false;
  ++at_;
  return true;
}

bool JsonTextCursor::next_element(bool& more) {
  if (open_.empty() || (open_.back() != 'a' && open_.back() != 'A')) return false;
  if (!separator(']', more)) return false;
  // "[1,]" is a fault: after a comma a value must follow, which the next read checks.
  if (more && at_ < end_ && *at_ == ']') return false;
  return true;
}

bool JsonTextCursor::read_value(nlohmann::json& out) {
  TreeReader reader(at_, end_);
  reader.skip_space();
  const bool read = reader.value(out, open_.size());
  at_ = reader.position();
  return read;
}

bool JsonTextCursor::finished() {
  if (!open_.empty()) return false;
  TreeReader reader(at_, end_);
  reader.skip_space();
  at_ = reader.position();
  return at_ == end_;
}

std::expected<nlohmann::json, std::string> parse_nested_json(std::string_view text) {
  nlohmann::json value;
  if (TreeReader(text).read(value)) return value;
  // Refused: the general parser names the fault (or accepts what the reader left to it).
  value = nullptr;
  BoundedDomBuilder builder(value);
  try {
    const bool parsed = nlohmann::json::sax_parse(text, &builder);
    if (builder.too_deep()) return std::unexpected(std::string("recursion limit exceeded"));
    // The builder throws on every syntax fault, so a parse that stopped otherwise was refused above.
    if (!parsed) return std::unexpected(std::string("parse error"));
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  return value;
}

std::optional<std::string> nesting_fault(const nlohmann::json& value) {
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth > max_nesting) return std::string("recursion limit exceeded");
    for (const auto& child : *node) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return std::nullopt;
}

}  // namespace quillmere::core::json_decode
