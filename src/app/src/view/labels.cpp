/*
 * Maps ids, flags and enum values to display text, places a popup within the window,
 * percent-encodes text and reads two kinds of JSON field. The mappings have a fallback for values
 * they do not know, so callers get a label in every case.
 */
#include "kavelo/app/view/labels.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/view/texts/home_texts.hpp"
#include "kavelo/app/view/texts/share_dialog_texts.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace kavelo::app {

namespace home_texts = texts::home;
namespace share_texts = texts::share;

std::string_view visibility_label(bool is_public) { return is_public ? home_texts::kPublic : home_texts::kPrivate; }

// These numbers differ from those of member_role_label: 1 is viewer here but editor there, so the
// two must not be swapped.
std::string_view link_access_label(std::uint8_t access) {
  switch (access) {
    case 0: return share_texts::kNoAccess;
    case 1: return share_texts::kViewer;
    default: return share_texts::kEditor;
  }
}

std::string_view member_role_label(std::uint8_t role) {
  switch (role) {
    case 0: return share_texts::kViewer;
    case 1: return share_texts::kEditor;
    default: return share_texts::kOwner;
  }
}

std::string_view sort_order_label(BoardSort order) {
  switch (order) {
    case BoardSort::NewestFirst: return home_texts::kNewestFirst;
    case BoardSort::ByName: return home_texts::kByName;
    case BoardSort::OldestFirst: return home_texts::kOldestFirst;
  }
  // Reached only by a value outside the enumerators; the switch has no default case.
  return home_texts::kNewestFirst;
}

std::string_view project_option_label(const ProjectChoice& option) { return option.name; }

std::string_view font_family_label(std::string_view font_id) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kFamilies{{
      {"roboto", "Roboto"},
      {"noto-sans", "Noto Sans"},
      {"times", "Times"},
      {"source-code-pro", "Source Code Pro"},
      {"roboto-condensed", "Roboto Condensed"},
      {"inter", "Inter"},
      {"open-sans", "Open Sans"},
      {"montserrat", "Montserrat"},
      {"oswald", "Oswald"},
      {"shantell-sans", "Shantell Sans"},
      {"comic-sans-ms", "Comic Sans MS"},
  }};
  for (const auto& [id, family] : kFamilies) {
    if (id == font_id) return family;
  }
  // An unknown font id is shown as Roboto.
  return "Roboto";
}

float popup_left(float window_width, float wanted_left) {
  constexpr float kMargin = 8.0F;
  constexpr float kPopupWidth = 240.0F;
  // A window 1000 wide lets the left side go up to 760, where the popup touches the right edge. At
  // 200 wide the difference is -40, and raising it to the margin keeps the clamp's bounds in
  // order.
  const float upper = std::max(window_width - kPopupWidth, kMargin);
  return std::clamp(wanted_left, kMargin, upper);
}

std::string percent_encode_char(std::uint8_t byte) {
  const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                          byte == '-' || byte == '.' || byte == '_' || byte == '~';
  if (unreserved) return std::string(1, static_cast<char>(byte));
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The high four bits give the first digit and the low four the second, so byte 0xC3 becomes %C3.
  return std::string{'%', kHex[byte >> 4], kHex[byte & 0x0F]};
}

// Works byte by byte, so a two-byte UTF-8 letter becomes two escapes. A slash is escaped too,
// which keeps an id within one path segment.
std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) out += percent_encode_char(static_cast<std::uint8_t>(c));
  return out;
}

std::optional<std::string> read_session_id_field(const nlohmann::json& object) {
  return quillmere::core::json_fields::optional_string(object, "sessionId");
}

float json_number_as_f32(const nlohmann::json& object, std::string_view key) {
  return quillmere::core::json_fields::f32_or(object, key, 0.0F);
}

}  // namespace kavelo::app
