/*
 * Turns a clipboard payload into compact JSON text, parses such text back, and averages entity
 * positions into a copy's centre. Decoding picks the object or the array form by the first
 * character. Both forms hand their members to read_member, which works through typed readers that
 * advance one shared TextReader, so an error message carries the place reached in the text.
 * Failures travel as strings in std::expected, and the first one ends the decode. Encoding appends
 * to a single string inside ClipboardTextWriter: the constructor opens the component lists, the
 * list calls fill them, and finish, called last, adds the remaining members.
 */
#include "quillmere/core/clipboard/clipboard_payload.hpp"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/utils/utf8.hpp"

namespace quillmere::core {

namespace {

using nlohmann::json;
using Unexpected = std::unexpected<std::string>;
template <typename T>
using Result = std::expected<T, std::string>;

// Limit on containers nested within each other, counting the payload's own brackets: 128 levels
// are accepted and the 129th is refused. This bounds the recursion of value(), array() and
// object(), so deeply nested input ends in an error instead of exhausting the stack.
constexpr int max_depth = 128;

// A JSON text reader that keeps its line and column, so every message can say where reading stopped. The
// typed decoders below read the payload's members straight from the text; component JSON is read as
// generic values.
class TextReader {
 public:
  // Keeps only a view, so the text must outlive the reader.
  explicit TextReader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }
  // Does no bounds check: call it, and bump(), only after at_end() or more() has shown that a
  // character is left.
  char peek() const { return text_[pos_]; }
  void bump() {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    ++pos_;
  }
  void skip_whitespace() {
    while (!at_end() && (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r')) bump();
  }
  // Skips whitespace; true when a character follows.
  bool more() {
    skip_whitespace();
    return !at_end();
  }

  // The message at the last character read.
  Unexpected error(std::string_view message) const {
    return Unexpected(fmt::format("{} at line {} column {}", message, line_, column_));
  }
  // The message at the next, unread character.
  Unexpected peek_error(std::string_view message) const {
    return Unexpected(fmt::format("{} at line {} column {}", message, line_, column_ + 1));
  }

  // Reads one value of whatever kind comes next, skipping whitespace before it but not after it.
  // `depth` is the number of containers already open around the value; the typed readers pass the
  // levels they have entered themselves, so the nesting limit holds for the payload as a whole.
  Result<json> value(int depth = 0) {
    if (!more()) return error("EOF while parsing a value");
    switch (peek()) {
      case 'n': return literal("null", json(nullptr));
      case 't': return literal("true", json(true));
      case 'f': return literal("false", json(false));
      case '"': {
        auto text = string();
        if (!text) return Unexpected(std::move(text.error()));
        return json(std::move(*text));
      }
      case '[': return array(depth);
      case '{': return object(depth);
      default:
        // A number can only start with a minus sign or a digit, so "+1" and ".5" end in "expected
        // value".
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number();
        return peek_error("expected value");
    }
  }

  // A string token; the reader stands on its opening quote.
  Result<std::string> string() {
    bump();
    std::string out;
    for (;;) {
      if (at_end()) return error("EOF while parsing a string");
      const char c = peek();
      if (c == '"') {
        bump();
        break;
      }
      // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
      // negative there and would pass for control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        return peek_error("control character (\\u0000-\\u001F) found while parsing a string");
      }
      bump();
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_end()) return error("EOF while parsing a string");
      const char escape = peek();
      bump();
      switch (escape) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto code = unicode_escape(out);
          if (!code) return Unexpected(std::move(code.error()));
          break;
        }
        default: return error("invalid escape");
      }
    }
    // UTF-8 is checked on the finished string because the loop copies single bytes and cannot
    // judge a sequence before its last byte. A failure is therefore reported at the closing quote,
    // not at the offending byte.
    if (!utils::is_valid_utf8(out)) return error("invalid unicode code point");
    return out;
  }

 private:
  // Matches the word letter by letter and does not look past it. For "nullx" it returns null and
  // leaves the "x" to the caller, which then finds neither a separator nor a closing bracket.
  Result<json> literal(std::string_view word, json result) {
    for (const char expected : word) {
      if (at_end()) return error("EOF while parsing a value");
      if (peek() != expected) return peek_error("expected ident");
      bump();
    }
    return result;
  }

  // Reads exactly four hexadecimal digits of either case, giving 0 to 0xFFFF; any further digit is
  // ordinary text of the string.
  Result<std::uint32_t> hex4() {
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return error("EOF while parsing a string");
      const char c = peek();
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return peek_error("invalid escape");
      }
      bump();
      code = code * 16 + digit;
    }
    return code;
  }


  Result<void> unicode_escape(std::string& out) {
    auto first = hex4();
    if (!first) return Unexpected(std::move(first.error()));
    std::uint32_t code = *first;
    if (code >= 0xDC00 && code <= 0xDFFF) return error("lone leading surrogate in hex escape");
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (at_end() || peek() != '\\') return error("unexpected end of hex escape");
      bump();
      if (at_end() || peek() != 'u') return error("unexpected end of hex escape");
      bump();
      auto second = hex4();
      if (!second) return Unexpected(std::move(second.error()));
      if (*second < 0xDC00 || *second > 0xDFFF) return error("lone leading surrogate in hex escape");
      // Each half contributes ten bits. For D83D followed by DE00: 0x10000 + (0x3D << 10) + 0x200
      // = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (*second - 0xDC00);
    }
    utils::append_utf8(out, code);
    return {};
  }

  bool digit_next() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

  // Scans the token by JSON's grammar first and converts it afterwards, so from_chars sees only
  // text whose shape is already known. The reader stands on the minus sign or the first digit.
  Result<json> number() {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) bump();
    if (!digit_next()) return at_end() ? error("EOF while parsing a value") : peek_error("invalid number");
    // A leading zero stands alone: "01" is read as 0, and the caller then rejects the "1" as an
    // unexpected character.
    if (peek() == '0') {
      bump();
    } else {
      while (digit_next()) bump();
    }
    bool integral = true;
    if (!at_end() && peek() == '.') {
      integral = false;
      bump();
      if (!digit_next()) return at_end() ? error("EOF while parsing a value") : peek_error("invalid number");
      while (digit_next()) bump();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      bump();
      if (!at_end() && (peek() == '+' || peek() == '-')) bump();
      if (!digit_next()) return at_end() ? error("EOF while parsing a value") : peek_error("invalid number");
      while (digit_next()) bump();
    }
    const std::string_view token = text_.substr(start, pos_ - start);
    // Whole numbers stay 64-bit integers because a double is exact only up to 2^53 and would alter
    // larger entity ids. Those without a minus sign are stored as unsigned, the kind read_u32
    // tests for.
    if (integral) {
      if (negative) {
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec == std::errc() && end == token.data() + token.size()) return json(value);
      } else {
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec == std::errc() && end == token.data() + token.size()) return json(value);
      }
      // Too large for a 64-bit integer: read as a double, as the service's writers do.
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // from_chars leaves `value` at 0 when the number does not fit, so it is the error code that
    // reveals input such as 1e400.
    if (ec == std::errc::result_out_of_range || !std::isfinite(value)) return error("number out of range");
    if (ec != std::errc() || end != token.data() + token.size()) return error("invalid number");
    return json(value);
  }

  // Reads a list whose opening bracket is the next character. `depth` counts the containers
  // outside it, hence the comparison with depth + 1; elements are read one level deeper.
  Result<json> array(int depth) {
    if (depth + 1 > max_depth) return error("recursion limit exceeded");
    bump();
    json out = json::array();
    if (!more()) return error("EOF while parsing a list");
    if (peek() == ']') {
      bump();
      return out;
    }
    for (;;) {
      auto element = value(depth + 1);
      if (!element) return element;
      out.push_back(std::move(*element));
      if (!more()) return error("EOF while parsing a list");
      if (peek() == ']') {
        bump();
        return out;
      }
      if (peek() != ',') return peek_error("expected `,` or `]`");
      bump();
      if (!more()) return error("EOF while parsing a value");
      // Tested here because value() would answer the stray bracket with the less helpful "expected
      // value".
      if (peek() == ']') return peek_error("trailing comma");
    }
  }

  // Counterpart of array() for objects, with the same depth rule. Each turn of the loop starts on
  // the first character of a key, with the whitespace before it already skipped.
  Result<json> object(int depth) {
    if (depth + 1 > max_depth) return error("recursion limit exceeded");
    bump();
    json out = json::object();
    if (!more()) return error("EOF while parsing an object");
    if (peek() == '}') {
      bump();
      return out;
    }
    for (;;) {
      if (peek() != '"') return peek_error("key must be a string");
      auto key = string();
      if (!key) return Unexpected(std::move(key.error()));
      if (!more()) return error("EOF while parsing an object");
      if (peek() != ':') return peek_error("expected `:`");
      bump();
      auto member = value(depth + 1);
      if (!member) return member;
      // A repeated key inside component JSON keeps its last value.
      out[std::move(*key)] = std::move(*member);
      if (!more()) return error("EOF while parsing an object");
      if (peek() == '}') {
        bump();
        return out;
      }
      if (peek() != ',') return peek_error("expected `,` or `}`");
      bump();
      if (!more()) return error("EOF while parsing a value");
      if (peek() == '}') return peek_error("trailing comma");
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 0;
};

// ---- Typed member readers ----

Result<std::uint32_t> read_u32(TextReader& reader) {
  // The argument 1 stands for the payload's own brackets, which are already open. A negative or
  // too large integer is an invalid value; anything else, even 1.0, is an invalid type. The value
  // has been consumed by then, so the message points at its end.
  auto value = reader.value(1);
  if (!value) return Unexpected(std::move(value.error()));
  if (value->is_number_unsigned()) {
    const auto bits = value->get<std::uint64_t>();
    if (bits <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(bits);
    return reader.error(json_decode::invalid_value(*value, "u32"));
  }
  if (value->is_number_integer()) return reader.error(json_decode::invalid_value(*value, "u32"));
  return reader.error(json_decode::invalid_type(*value, "u32"));
}

Result<std::uint64_t> read_u64(TextReader& reader) {
  auto value = reader.value(2);
  if (!value) return Unexpected(std::move(value.error()));
  auto bits = json_decode::decode_u64(*value);
  if (!bits) return reader.error(bits.error());
  return *bits;
}

Result<std::optional<std::uint64_t>> read_optional_u64(TextReader& reader) {
  // Only null starts with "n", so one character is enough to choose the branch; value() still
  // checks the whole word. At the end of the text the test fails and read_u64 reports the missing
  // value.
  if (reader.more() && reader.peek() == 'n') {
    auto value = reader.value(2);
    if (!value) return Unexpected(std::move(value.error()));
    return std::optional<std::uint64_t>{};
  }
  auto bits = read_u64(reader);
  if (!bits) return Unexpected(std::move(bits.error()));
  return std::optional<std::uint64_t>(*bits);
}

Result<float> read_f32(TextReader& reader) {
  auto value = reader.value(2);
  if (!value) return Unexpected(std::move(value.error()));
  if (!value->is_number()) return reader.error(json_decode::invalid_type(*value, "f32"));
  // A number past the f32 range would turn into an infinity that the writer cannot write back. Every
  // double that rounds to a finite f32 is one, though: the largest f32 as written ("3.4028235e+38") lies
  // just above it. Half a unit in the last place above the largest f32 already rounds to infinity.
  constexpr double rounds_to_infinity = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
  const double number = value->get<double>();
  // The largest f32 is 2^128 - 2^104 and the spacing there is 2^104, so the limit is 2^128 -
  // 2^103. The limit itself is refused too, because a tie rounds to even, which here means to
  // infinity. The test comes before the cast so that no such number reaches it.
  if (!(std::fabs(number) < rounds_to_infinity)) {
    return reader.error(json_decode::invalid_value(*value, "a finite f32"));
  }
  return static_cast<float>(number);
}

// A component sits inside three open containers: the payload, the list of component lists, and one
// entity's list. That leaves it 125 levels of its own.
Result<json> read_any(TextReader& reader) { return reader.value(3); }

// A sequence whose elements `element` reads one by one, appending them to `out`.
template <typename T, typename ReadElement>
Result<void> read_sequence(TextReader& reader, std::vector<T>& out, ReadElement&& element) {
  // `element` must consume exactly one value and is called with the reader on that value's first
  // character. If it fails, the items read so far stay in `out`, so callers drop the target along
  // with the error.
  if (!reader.more()) return reader.error("EOF while parsing a value");
  if (reader.peek() != '[') {
    // The wrong value is read to its end first: broken JSON then reports its syntax error, and
    // only well-formed JSON of another kind reports the type mismatch.
    auto other = reader.value(1);
    if (!other) return Unexpected(std::move(other.error()));
    return reader.error(json_decode::invalid_type(*other, "a sequence"));
  }
  reader.bump();
  if (!reader.more()) return reader.error("EOF while parsing a list");
  if (reader.peek() == ']') {
    reader.bump();
    return {};
  }
  for (;;) {
    auto item = element(reader);
    if (!item) return Unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
    if (!reader.more()) return reader.error("EOF while parsing a list");
    if (reader.peek() == ']') {
      reader.bump();
      return {};
    }
    if (reader.peek() != ',') return reader.peek_error("expected `,` or `]`");
    reader.bump();
    if (!reader.more()) return reader.error("EOF while parsing a value");
    if (reader.peek() == ']') return reader.peek_error("trailing comma");
  }
}

// The enumerators, member_names and the positions in the array form share one order: member_named
// and read_array_form cast an index straight to Member. A new member has to go to the same place
// in both lists and needs a case in read_member.
enum class Member { schema_version, components, source_entities, selected_sources, follower_leader_sources, center, groups };

constexpr std::string_view member_names[] = {"schema_version",          "components", "source_entities",
                                             "selected_sources",        "follower_leader_sources",
                                             "center",                  "groups"};

// The members that must be present, in the order a missing one is reported.
constexpr Member required_members[] = {Member::schema_version, Member::components, Member::source_entities,
                                       Member::center, Member::groups};

// Reads one member's value into its payload field, for both forms. The payload may be left half
// filled on failure; the callers then return the error in its place.
Result<void> read_member(TextReader& reader, Member member, ClipboardPayload& payload) {
  switch (member) {
    case Member::schema_version: {
      auto version = read_u32(reader);
      if (!version) return Unexpected(std::move(version.error()));
      payload.schema_version = *version;
      return {};
    }
    case Member::components:
      // Two nested sequences: the outer one yields component lists, the inner one the components,
      // kept as generic JSON without looking at their content.
      return read_sequence(reader, payload.components, [](TextReader& r) -> Result<std::vector<json>> {
        std::vector<json> element;
        auto done = read_sequence(r, element, read_any);
        if (!done) return Unexpected(std::move(done.error()));
        return element;
      });
    case Member::source_entities: return read_sequence(reader, payload.source_entities, read_u64);
    case Member::selected_sources: return read_sequence(reader, payload.selected_sources, read_u64);
    case Member::follower_leader_sources:
      return read_sequence(reader, payload.follower_leader_sources, read_optional_u64);
    case Member::center: {
      std::vector<float> values;
      auto done = read_sequence(reader, values, read_f32);
      if (!done) return Unexpected(std::move(done.error()));
      // The length is checked after the whole list has been read, so a list of three numbers is
      // reported with its real length, 3, and a malformed number comes before any complaint about
      // the length.
      if (values.size() != 2) return reader.error(json_decode::invalid_length(values.size(), "an array of length 2"));
      payload.center = Vec2{values[0], values[1]};
      return {};
    }
    case Member::groups:
      return read_sequence(reader, payload.groups, [](TextReader& r) -> Result<std::vector<std::uint64_t>> {
        std::vector<std::uint64_t> group;
        auto done = read_sequence(r, group, read_u64);
        if (!done) return Unexpected(std::move(done.error()));
        return group;
      });
  }
  return {};
}

std::optional<Member> member_named(std::string_view name) {
  for (std::size_t i = 0; i < std::size(member_names); ++i) {
    if (member_names[i] == name) return static_cast<Member>(i);
  }
  return std::nullopt;
}

// Accepts the members in any order. Unknown members are parsed and dropped, so they must still be
// well-formed JSON. A known member given twice is an error, unlike a repeated key within component
// JSON.
Result<ClipboardPayload> read_object_form(TextReader& reader) {
  ClipboardPayload payload;
  bool seen[std::size(member_names)] = {};
  reader.bump();
  if (!reader.more()) return reader.error("EOF while parsing an object");
  bool first = true;
  for (;;) {
    // A closing brace is accepted here only straight after the opening one; later ones are handled
    // at the bottom of the loop, where a comma before the brace can be told apart. "{}" passes
    // this point and then fails on the missing schema_version.
    if (reader.peek() == '}' && first) {
      reader.bump();
      break;
    }
    first = false;
    if (reader.peek() != '"') return reader.peek_error("key must be a string");
    auto key = reader.string();
    if (!key) return Unexpected(std::move(key.error()));
    const auto member = member_named(*key);
    // Checked before the value is read, so the first value is not appended to by a second list.
    if (member && seen[static_cast<std::size_t>(*member)]) return reader.error(json_decode::duplicate_field(*key));
    if (!reader.more()) return reader.error("EOF while parsing an object");
    if (reader.peek() != ':') return reader.peek_error("expected `:`");
    reader.bump();
    if (member) {
      seen[static_cast<std::size_t>(*member)] = true;
      auto done = read_member(reader, *member, payload);
      if (!done) return Unexpected(std::move(done.error()));
    } else {
      auto skipped = reader.value(1);
      if (!skipped) return Unexpected(std::move(skipped.error()));
    }
    if (!reader.more()) return reader.error("EOF while parsing an object");
    if (reader.peek() == '}') {
      reader.bump();
      break;
    }
    if (reader.peek() != ',') return reader.peek_error("expected `,` or `}`");
    reader.bump();
    if (!reader.more()) return reader.error("EOF while parsing a value");
    if (reader.peek() == '}') return reader.peek_error("trailing comma");
  }
  // selected_sources and follower_leader_sources are not in this list: without them the payload
  // keeps the vectors it was created with.
  for (const Member required : required_members) {
    if (!seen[static_cast<std::size_t>(required)]) {
      return reader.error(json_decode::missing_field(member_names[static_cast<std::size_t>(required)]));
    }
  }
  return payload;
}

// Members come without names, in the order of member_names, and all seven are needed, including
// the two that the object form lets one omit.
Result<ClipboardPayload> read_array_form(TextReader& reader) {
  constexpr std::string_view expectation = "struct ClipboardPayload with 7 elements";
  ClipboardPayload payload;
  reader.bump();
  for (std::size_t index = 0; index < std::size(member_names); ++index) {
    if (!reader.more()) return reader.error("EOF while parsing a list");
    // `index` equals the number of elements read so far. "[1,[]]" reads two members, meets the
    // bracket at index 2 and reports length 2; "[]" reports length 0.
    if (reader.peek() == ']') {
      reader.bump();
      return reader.error(json_decode::invalid_length(index, expectation));
    }
    if (index > 0) {
      if (reader.peek() != ',') return reader.peek_error("expected `,` or `]`");
      reader.bump();
      if (!reader.more()) return reader.error("EOF while parsing a value");
      if (reader.peek() == ']') return reader.peek_error("trailing comma");
    }
    auto done = read_member(reader, static_cast<Member>(index), payload);
    if (!done) return Unexpected(std::move(done.error()));
  }
  if (!reader.more()) return reader.error("EOF while parsing a list");
  // An eighth element shows up here as a comma and is refused.
  if (reader.peek() != ']') return reader.peek_error("trailing characters");
  reader.bump();
  return payload;
}

// ---- Writing ----

std::string float_text(float value) {
  // JSON has no infinity or NaN. The null written instead does not read back: read_f32 refuses it
  // as a wrong type.
  if (!std::isfinite(value)) return "null";
  std::string text = fmt::format("{}", value);
  // Keeps the number recognisable as floating point: 3 is written as "3.0", while "2.5" and
  // "1e+20" stay as they are.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

void append_ids(std::string& out, std::span<const std::uint64_t> ids) {
  out.push_back('[');
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out.push_back(',');
    fmt::format_to(std::back_inserter(out), "{}", ids[i]);
  }
  out.push_back(']');
}

}  // namespace

// Building a serializer costs a shared output adapter, a 512-byte indent string and a locale query, more
// than writing a small component; the writer builds one for the whole text.
struct ClipboardTextWriter::Dumper {
  explicit Dumper(std::string& out)
      : serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ', json::error_handler_t::replace) {}
  nlohmann::detail::serializer<json> serializer;
};

// Leaves the text open inside the "components" list, which finish() closes. The serializer and the
// component text output are both given out_ itself, so their output and the punctuation added by
// the methods below land in one buffer in call order.
ClipboardTextWriter::ClipboardTextWriter(std::uint32_t schema_version)
    : out_(fmt::format("{{\"schema_version\":{},\"components\":[", schema_version)),
      dumper_(std::make_unique<Dumper>(out_)),
      text_out_(std::make_unique<ComponentTextOut>(out_)) {}

// Defined here because destroying the owned Dumper needs its complete type.
ClipboardTextWriter::~ClipboardTextWriter() = default;

// Writes one complete list in a single call. An empty span still yields "[]" and counts as a list,
// whereas end_list() removes a list without components.
void ClipboardTextWriter::add_components(std::span<const json> components) {
  if (lists_ > 0) out_.push_back(',');
  out_.push_back('[');
  for (std::size_t j = 0; j < components.size(); ++j) {
    if (j > 0) out_.push_back(',');
    // Invalid UTF-8 in a string is replaced rather than thrown on.
    dumper_->serializer.dump(components[j], false, false, 0);
  }
  out_.push_back(']');
  ++lists_;
}

// Starts a list to be filled component by component and closed with end_list(). The start is noted
// before the comma, so that removing the list later removes its separator as well.
void ClipboardTextWriter::begin_list() {
  list_start_ = out_.size();
  if (lists_ > 0) out_.push_back(',');
  out_.push_back('[');
  list_components_ = 0;
}

// Must run before a component's text is written: it notes where the component begins, comma
// included, and counts it. drop_component() relies on both.
void ClipboardTextWriter::component_separator() {
  component_start_ = out_.size();
  if (list_components_ > 0) out_.push_back(',');
  ++list_components_;
}

void ClipboardTextWriter::add_component(const json& component) {
  component_separator();
  dumper_->serializer.dump(component, false, false, 0);
}

// For a component written directly as text. The caller must write exactly one JSON value through
// the result or call drop_component(), otherwise the list holds a comma or a gap without a value.
// The reference belongs to the writer and ends with it.
ComponentTextOut& ClipboardTextWriter::component_text() {
  component_separator();
  return *text_out_;
}

// Cuts the text back to where the latest component began. Only one start is remembered, so this
// can undo just the last component, once, and only before end_list().
void ClipboardTextWriter::drop_component() {
  out_.resize(component_start_);
  --list_components_;
}

// Answers whether the list was kept. A list left without components is cut out together with its
// comma, and lists_ stays as it was, so the next list is separated correctly.
bool ClipboardTextWriter::end_list() {
  if (list_components_ == 0) {
    out_.resize(list_start_);
    return false;
  }
  out_.push_back(']');
  ++lists_;
  return true;
}

// Uses only the members after "components" from `rest`; its schema version and component lists are
// not read, as the text already holds them. The buffer is moved out, so nothing can be added to
// this writer afterwards.
std::string ClipboardTextWriter::finish(const ClipboardPayload& rest) {
  std::string out = std::move(out_);
  out += "],\"source_entities\":";
  append_ids(out, rest.source_entities);
  out += ",\"selected_sources\":";
  append_ids(out, rest.selected_sources);
  out += ",\"follower_leader_sources\":[";
  for (std::size_t i = 0; i < rest.follower_leader_sources.size(); ++i) {
    if (i > 0) out.push_back(',');
    const auto& leader = rest.follower_leader_sources[i];
    // An absent leader is written as null, not left out, which keeps the later entries at their
    // positions; read_optional_u64 turns it back into an empty optional.
    if (leader) {
      fmt::format_to(std::back_inserter(out), "{}", *leader);
    } else {
      out += "null";
    }
  }
  out += fmt::format("],\"center\":[{},{}],\"groups\":[", float_text(rest.center.x), float_text(rest.center.y));
  for (std::size_t i = 0; i < rest.groups.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_ids(out, rest.groups[i]);
  }
  out += "]}";
  return out;
}

std::string encode_clipboard_payload(const ClipboardPayload& payload) {
  ClipboardTextWriter writer(payload.schema_version);
  // Empty component lists are written too, so the number of lists survives a round trip.
  for (const auto& components : payload.components) writer.add_components(components);
  return writer.finish(payload);
}

// Checks the form of the text only: any u32 passes as schema version, and the lengths of the lists
// are not compared with each other.
std::expected<ClipboardPayload, std::string> decode_clipboard_payload(std::string_view text) {
  TextReader reader(text);
  if (!reader.more()) return reader.error("EOF while parsing a value");
  Result<ClipboardPayload> payload;
  if (reader.peek() == '{') {
    payload = read_object_form(reader);
  } else if (reader.peek() == '[') {
    payload = read_array_form(reader);
  } else {
    auto other = reader.value();
    if (!other) return Unexpected(std::move(other.error()));
    return reader.error(json_decode::invalid_type(*other, "struct ClipboardPayload"));
  }
  if (!payload) return payload;
  // Whitespace after the payload is allowed; anything else means the text is not a single JSON
  // value.
  if (reader.more()) return reader.peek_error("trailing characters");
  return payload;
}

std::expected<ClipboardPayload, std::string> read_pasted_clipboard(std::string_view text) {
  auto payload = decode_clipboard_payload(text);
  if (!payload) return Unexpected("invalid clipboard json: " + payload.error());
  // The version is looked at after the full decode, so text of another version whose members also
  // differ in shape is reported as invalid JSON instead of as unsupported.
  if (payload->schema_version != ClipboardPayload::current_schema_version) {
    return Unexpected(fmt::format("unsupported clipboard schema version: {}", payload->schema_version));
  }
  return payload;
}

// Averages the centres of the entities that have a Transform and no Parent; the others enter
// neither the sum nor the count.
Vec2 clipboard_center(const WorldContext& world, std::span<const Entity> entities) {
  // Summed and divided in single precision, as every copying client does, so that a copy's centre (and with
  // it where a paste lands) comes out the same everywhere.
  float sum_x = 0.0f;
  float sum_y = 0.0f;
  std::size_t count = 0;
  for (const Entity entity : entities) {
    if (world.get<Parent>(entity)) continue;
    const auto transform = world.get<Transform>(entity);
    if (!transform) continue;
    float x = transform->position.x;
    float y = transform->position.y;
    // The bounds are relative to the entity's position, so their midpoint is added to it: position
    // (100, 50) with bounds (0, 0) to (40, 20) gives (120, 60). Without bounds the position itself
    // counts.
    if (const auto bounds = world.get<BoundingBox>(entity)) {
      x += (bounds->min.x + bounds->max.x) * 0.5f;
      y += (bounds->min.y + bounds->max.y) * 0.5f;
    }
    sum_x += x;
    sum_y += y;
    ++count;
  }
  // Also guards the division: with no entity that qualifies, the result is a default Vec2.
  if (count == 0) return Vec2{};
  const auto n = static_cast<float>(count);
  return Vec2{sum_x / n, sum_y / n};
}

}  // namespace quillmere::core
