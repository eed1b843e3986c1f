/*
 * Translates pointer buttons and keys into the numbers and names that browser events use, and
 * scales sizes to a limit. For keys, key_event_names picks the path by the kind of logical key:
 * named keys come from a table, characters combine a physical code with the text produced.
 */
#include "kavelo/app/board/input_helpers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "quillmere/core/json/json_fields.hpp"

namespace kavelo::app {

// The pair follows the DOM's numbering: the button's index, then its bit in the mask of held
// buttons. The two orders differ, so middle is index 1 but bit 4.
std::optional<PointerButtonCode> pointer_button_codes(PointerButton button) {
  switch (button) {
    case PointerButton::left: return PointerButtonCode{0, 1};
    case PointerButton::right: return PointerButtonCode{2, 2};
    case PointerButton::middle: return PointerButtonCode{1, 4};
    case PointerButton::other: break;
  }
  return std::nullopt;
}

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::optional<std::string_view> named_key_text(NamedKey key) {
  // Indexed by the enum's numeric value, so the order must match NamedKey. Values past the table
  // give nothing.
  static constexpr std::array<std::string_view, 11> names = {"Enter", "Tab", "ArrowDown", "ArrowLeft", "ArrowRight", "ArrowUp",
                                                             "End", "Home", "Backspace", "Delete", "Escape"};
  const auto index = static_cast<std::size_t>(key);
  if (index < names.size()) return names[index];
  return std::nullopt;
}

}  // namespace

// The physical symbol wins over the logical text, so a "1" key that types "!" is still Digit1. The
// logical text's first character is used only when the symbol is neither a digit nor a capital
// letter.
std::optional<std::string> physical_key_code(const PhysicalKey& physical, std::string_view logical) {
  if (ascii_digit(physical.symbol)) return "Digit" + std::string(1, physical.symbol);
  if (physical.symbol >= 'A' && physical.symbol <= 'Z') return "Key" + std::string(1, physical.symbol);
  if (logical.empty()) return std::nullopt;
  const char first = logical.front();
  if (ascii_letter(first)) return "Key" + std::string(1, upper(first));
  if (ascii_digit(first)) return "Digit" + std::string(1, first);
  return std::nullopt;
}

std::pair<std::string, std::string> key_event_names(const LogicalKey& logical, const PhysicalKey& physical,
                                                    std::string_view produced_text) {
  switch (logical.kind) {
    case LogicalKey::Kind::named: {
      if (logical.named == NamedKey::space) return {"Space", " "};
      if (const auto name = named_key_text(logical.named)) return {std::string(*name), std::string(*name)};
      return {};
    }
    case LogicalKey::Kind::character: {
      std::string code = physical_key_code(physical, logical.character).value_or("");
      // Text actually produced takes precedence over the logical character.
      std::string key = produced_text.empty() ? logical.character : std::string(produced_text);
      return {std::move(code), std::move(key)};
    }
    case LogicalKey::Kind::unidentified: break;
  }
  return {};
}

std::string json_opt_str_or(const nlohmann::json* object, std::string_view key, std::string_view fallback) {
  return quillmere::core::json_fields::string_or(object, key, fallback);
}

// Keeps the proportions and never enlarges: 4000x3000 within 2048 scales by 0.512 to 2048x1536.
std::pair<std::uint32_t, std::uint32_t> fit_size_within(std::uint32_t width, std::uint32_t height, std::uint32_t limit) {
  const std::uint32_t larger = std::max(width, height);
  if (larger <= limit) return {width, height};
  const float scale = static_cast<float>(limit) / static_cast<float>(larger);
  const auto side = [scale](std::uint32_t value) {
    const float scaled = std::round(static_cast<float>(value) * scale);
    std::uint32_t out = 0;
    // The maximum rounds up to 2^32 as a float, and casting a float that large to 32 bits is
    // undefined, so it is caught first.
    if (scaled >= static_cast<float>(std::numeric_limits<std::uint32_t>::max())) {
      out = std::numeric_limits<std::uint32_t>::max();
    } else if (scaled > 0.0f) {
      out = static_cast<std::uint32_t>(scaled);
    }
    // A very thin image would otherwise round to nothing: 10000x1 within 100 becomes 100x1.
    return std::max<std::uint32_t>(out, 1);
  };
  return {side(width), side(height)};
}

}  // namespace kavelo::app
