#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

// Naming keys and pointer buttons in the words the board canvas uses, reading a text field of an optional
// JSON object and fitting a picture's size into a bound. The key records are the toolkit's keys already
// translated, so that nothing here knows the toolkit.
namespace kavelo::app {

enum class PointerButton { left, right, middle, other };

struct PointerButtonCode {
  std::uint16_t button = 0;
  std::uint16_t bit = 0;
  friend bool operator==(const PointerButtonCode&, const PointerButtonCode&) = default;
};
// Left 0/1, right 2/2, middle 1/4; none for any other button.
std::optional<PointerButtonCode> pointer_button_codes(PointerButton button);

// The key at a position of the keyboard: a digit key "0".."9", a letter key "A".."Z", or another key (0).
struct PhysicalKey {
  char symbol = 0;
};

enum class NamedKey {
  enter, tab, arrow_down, arrow_left, arrow_right, arrow_up, end, home, backspace, delete_key, escape, space, other
};

// What a key means under the current layout: a named key, the character it types, or nothing known.
struct LogicalKey {
  enum class Kind { named, character, unidentified };
  Kind kind = Kind::unidentified;
  NamedKey named = NamedKey::other;
  std::string character;

  static LogicalKey of(NamedKey key) { return LogicalKey{Kind::named, key, {}}; }
  static LogicalKey of(std::string text) { return LogicalKey{Kind::character, NamedKey::other, std::move(text)}; }
};

// "Digit0".."Digit9" or "KeyA".."KeyZ" from the physical key, else from the logical key's first character.
std::optional<std::string> physical_key_code(const PhysicalKey& physical, std::string_view logical);
// The (code, key) pair of a key event; empty texts for keys the board does not name.
std::pair<std::string, std::string> key_event_names(const LogicalKey& logical, const PhysicalKey& physical,
                                                    std::string_view produced_text);

// A copy of the key's string when the object is there and holds one; the default otherwise.
std::string json_opt_str_or(const nlohmann::json* object, std::string_view key, std::string_view fallback);

// The size unchanged when it fits the limit, else scaled down to it (each side at least 1).
std::pair<std::uint32_t, std::uint32_t> fit_size_within(std::uint32_t width, std::uint32_t height, std::uint32_t limit);

}  // namespace kavelo::app
