#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// The message texts of the typed JSON records (world commands, CRDT operations, stamps, the clipboard
// payload). A failed read is reported as one of these texts, never as a partial record.
namespace quillmere::core::json_decode {

// How a message names an offending value: "null", "boolean `true`", "integer `5`", "floating point `0.5`",
// "string \"text\"", "sequence", "map".
std::string describe(const nlohmann::json& value);

// A double in the shortest decimal that reads back as the same number, positional (never an exponent),
// with ".0" when it has no fraction: 5.0 -> "5.0", 1e20 -> "100000000000000000000.0", 1e-7 -> "0.0000001".
std::string display_float(double value);

// A text between double quotes with backslash escapes for quotes, backslashes and control characters.
std::string quoted(std::string_view text);

// The deepest nesting of arrays and objects accepted in a value from outside: deeper values would overflow the
// stack of every recursive copy, comparison and writer of the JSON tree.
inline constexpr std::size_t max_nesting = 512;
// "recursion limit exceeded" when the value nests arrays and objects more than max_nesting deep; measured
// without recursion.
std::optional<std::string> nesting_fault(const nlohmann::json& value);
// The same limit counted on JSON text, outside strings, before any tree is built: what every reader of
// outside text (frames, answers, files) asks first. Plain bytes are skipped by table, so the count costs a
// fraction of the parse.
std::optional<std::string> text_nesting_fault(std::string_view text);
// The same against a tighter limit of the caller's (never above max_nesting), for texts that have no reason
// to nest deeply (a service's request bodies and realtime messages).
std::optional<std::string> text_nesting_fault(std::string_view text, std::size_t limit);
// Outside text parsed to a JSON value: the parser's error text when it is not one JSON value, and
// "recursion limit exceeded" when it nests deeper than max_nesting (then no tree is built at all).
std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text);
// The same against a tighter nesting limit, as text_nesting_fault(text, limit).
std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text, std::size_t limit);
// The same in one pass: the nesting is counted while the tree is built, and the parse stops at the first
// container past max_nesting. For large texts (cached snapshots, snapshot files) where a separate count, of
// the text or of the tree, costs a noticeable part of the parse. Errors as `parse_outside_json`, except that
// of a text both too deep and malformed, the fault met first is named.
std::expected<nlohmann::json, std::string> parse_nested_json(std::string_view text);

// A reader of one large JSON text value by value, for callers that walk its outer containers themselves
// (a snapshot read entity by entity) instead of building the whole tree first. It accepts exactly what
// parse_nested_json's direct reader accepts, nesting limit included (the containers entered count towards
// the depth of every value read inside them), and refuses everything else: once a call returns false the
// cursor is spent, and the caller hands the whole text to parse_nested_json for its verdict and message.
class JsonTextCursor {
 public:
  explicit JsonTextCursor(std::string_view text);

  // Whether the next value (after white space) starts with this byte: '{', '[', '"', ...
  bool next_is(char byte);
  // Consumes the '{' or '[' of the next value: the members or elements that follow belong to it.
  bool enter_object();
  bool enter_array();
  // Steps to the next member of the innermost object entered: true with `more` set and the member's key in
  // `key` (its ':' consumed, its value next), or true with `more` clear once the object has ended.
  bool next_member(bool& more, std::string& key);
  // The same for the elements of the innermost array entered.
  bool next_element(bool& more);
  // The whole value at the cursor.
  bool read_value(nlohmann::json& out);
  // Whether only white space is left after the outermost value.
  bool finished();

 private:
  bool separator(char close, bool& more);
  bool enter(char open, bool object);

  const unsigned char* at_;
  const unsigned char* end_;
  // Per container entered, innermost last: whether it is an object and whether an item was read in it.
  std::string open_;
};

// "missing field `name`"
std::string missing_field(std::string_view field);
// "duplicate field `name`"
std::string duplicate_field(std::string_view field);
// "invalid type: <description>, expected <expectation>"
std::string invalid_type(const nlohmann::json& value, std::string_view expected);
// "invalid value: <description>, expected <expectation>"
std::string invalid_value(const nlohmann::json& value, std::string_view expected);
// "unknown variant `given`, expected one of `a`, `b`, ..."
std::string unknown_variant(std::string_view given, std::span<const std::string_view> variants);
// "invalid length <length>, expected <expectation>"
std::string invalid_length(std::size_t length, std::string_view expected);
// The expectation of a sequence that had more elements than its `fields` fields: "2 elements in sequence",
// "1 element in sequence".
std::string elements_in_sequence(std::size_t fields);

// The index of the variant a tag value names: an exact, case-sensitive match of one of the names; a
// non-string tag expects a "variant identifier", an unmatched one gets the unknown-variant message.
std::expected<std::size_t, std::string> decode_variant_tag(const nlohmann::json& tag,
                                                           std::span<const std::string_view> variants);

// An unsigned 64-bit integer: a negative integer is an invalid value, every other non-integer (a number
// with a fraction or exponent, a numeric string, ...) an invalid type; both expect "u64".
std::expected<std::uint64_t, std::string> decode_u64(const nlohmann::json& value);

}  // namespace quillmere::core::json_decode
