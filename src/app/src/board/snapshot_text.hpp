#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The outer members of a snapshot's JSON text (a service answer, a cache file, a snapshot file) found
// without building the document's tree: the board is later read from its state's text entity by entity.
namespace kavelo::app {

// Where a value lies in its text: [begin, end).
struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct CheckedMember {
  std::string_view name;  // as written: a name with escapes refuses the whole text
  TextSpan value;
};

// A text that holds exactly one JSON value, every byte of it checked as strictly as the JSON grammar
// asks (UTF-8, escapes and surrogate pairs, number forms, finite numbers, the nesting limit), so that
// whatever it accepts parse_nested_json reads without a fault.
struct CheckedText {
  bool object = false;                 // the value is an object
  std::vector<CheckedMember> members;  // its members in text order, when it is one
};

// The text checked; none when it is refused, and for anything the check leaves to the full parser (a
// byte-order mark, a top-level name written twice or with escapes, a number too large or too small for a
// double): the caller then parses the text whole, which names the fault or reads what the check passed
// over. With `keys` given, the object keys of the top-level member named `keys_member` are gathered into
// it as client::collect_object_keys would (every non-empty string of a member whose name, without "_"
// and lower-cased, holds "objectkey"); a member name inside it that is not plain ASCII is left to the
// parser too.
std::optional<CheckedText> check_json_text(std::string_view text, std::string_view keys_member = {},
                                           std::set<std::string>* keys = nullptr);

// The member of that name, or null.
const CheckedMember* find_member(const CheckedText& checked, std::string_view name);

// The member's value as text.
inline std::string_view member_text(std::string_view text, const CheckedMember& member) {
  return text.substr(member.value.begin, member.value.end - member.value.begin);
}

// The state of a snapshot that has none.
inline constexpr std::string_view empty_state_text = R"({"entities":[]})";

// A snapshot's "seq": an integer that fits in 64 signed bits, else 0.
std::int64_t snapshot_seq_of(const nlohmann::json& value);
// The same from the value's checked text.
std::int64_t snapshot_seq_of(std::string_view value_text);
// A checked value's text as a string, or none when it is no string.
std::optional<std::string> string_of(std::string_view value_text);

}  // namespace kavelo::app
