#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

// Reading one JSON object's text member by member, without building its tree: for factories that take a
// component straight from a board snapshot's text. Each member comes with its key and its value as it is
// written; a nested object or array comes as its own text, which the same functions read (and check) in
// turn. A reader accepts the text only when it is well-formed JSON of the expected container, so a caller
// that meets anything it does not expect can hand the text to the tree instead.
namespace quillmere::core::json_text {

enum class ValueKind { null, boolean, number, string, array, object };

struct TextValue {
  ValueKind kind = ValueKind::null;
  bool flag = false;      // a boolean's value
  double number = 0;      // a number's value as the tree's get<double> gives it (integers converted)
  std::string_view text;  // a string's unescaped text; the whole text of an array or object
};

struct TextMember {
  std::string_view key;  // unescaped
  TextValue value;
};

// Calls `visit` with every member of the object `object_text` in the order written, until it returns false.
// False when the text is no well-formed JSON object (nothing after it but white space), or when `visit`
// returned false. Texts of `visit`'s values stay valid only during its call.
bool for_each_member(std::string_view object_text, const std::function<bool(const TextMember&)>& visit);

// The same for the elements of the array `array_text`.
bool for_each_element(std::string_view array_text, const std::function<bool(const TextValue&)>& visit);

}  // namespace quillmere::core::json_text
