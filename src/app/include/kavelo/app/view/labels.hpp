#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/state/records.hpp"

// Texts the pick lists and the panels show for plain values, and small value helpers of the views.
namespace kavelo::app {

std::string_view visibility_label(bool is_public);
std::string_view link_access_label(std::uint8_t access);  // 0..2
std::string_view member_role_label(std::uint8_t role);    // 0..2
std::string_view sort_order_label(BoardSort order);
std::string_view project_option_label(const ProjectChoice& option);

// The eleven font ids the text controls offer, in the order they are offered.
inline constexpr std::string_view kFontIds[] = {"roboto",           "noto-sans", "times",     "source-code-pro",
                                                 "roboto-condensed", "inter",     "open-sans", "montserrat",
                                                 "oswald",           "shantell-sans", "comic-sans-ms"};
// The family shown for a font id; an unknown id shows "Roboto".
std::string_view font_family_label(std::string_view font_id);

// A popup at most 240 wide: the wanted left edge clamped into [8, max(window width − 240, 8)].
float popup_left(float window_width, float wanted_left);

// The byte itself when it is an unreserved character (letter, digit, "-", ".", "_", "~"), else "%" and
// two upper-case hexadecimal digits.
std::string percent_encode_char(std::uint8_t byte);
// A whole text, byte by byte over its UTF-8 form.
std::string percent_encode(std::string_view text);

// The "sessionId" field when it is a JSON string; none for a missing key, a number, null or a non-object.
std::optional<std::string> read_session_id_field(const nlohmann::json& object);
// The key's number narrowed to a 32-bit float; 0 when missing or not a number.
float json_number_as_f32(const nlohmann::json& object, std::string_view key);

}  // namespace kavelo::app
