/*
 * Translates the text panel's messages into JSON commands, each a format name with an optional
 * value, and hands them to set_text_property. Font size and line height each have two ways in: a
 * chosen value goes straight to the apply function, while typed text is filtered on every edit and
 * parsed only on submit. The handlers start no jobs, so each returns Task::none().
 */
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/element_style_actions.hpp"
#include "update/handlers.hpp"

// The text section of the property panel: every edit becomes one text command for the text plug-in, which
// applies it to each selected element's rich text. The font-size and line-height fields keep their own
// texts, rewritten by every value sent so that they show what was applied last.
namespace kavelo::app {

namespace {

using nlohmann::json;

constexpr std::int32_t smallest_font_size = 4;
constexpr std::int32_t largest_font_size = 400;
constexpr float smallest_line_height = 0.5F;
constexpr float largest_line_height = 4.0F;

// Style and list toggles use this form: the command has no "value" key, and the format name alone
// says what to switch.
json command(std::string format) { return json{{"format", std::move(format)}}; }

json command(std::string format, json value) { return json{{"format", std::move(format)}, {"value", std::move(value)}}; }

Task send_text_command(HandlerContext& context, json text_command) {
  set_text_property(context.state, context.slots, std::move(text_command));
  return Task::none();
}

// Chosen and typed sizes both pass through this clamp: 2 becomes 4, 12 stays 12 and 900 becomes
// 400. The field is rewritten with the clamped number, so it matches the command.
void apply_font_size(HandlerContext& context, std::int32_t requested) {
  std::int32_t size = requested >= 5 ? requested : smallest_font_size;
  if (size >= largest_font_size) size = largest_font_size;
  context.state.panel.font_size_input = std::to_string(size);
  set_text_property(context.state, context.slots, command("fontSize", json{{"size", size}}));
}

// The field shows one decimal while the command carries the value unrounded: 1.27 reads as "1.3"
// but goes out as about 1.27.
void apply_line_height(HandlerContext& context, float value) {
  context.state.panel.line_height_input = fmt::format("{:.1f}", value);
  set_text_property(context.state, context.slots, command("lineHeight", json{{"value", static_cast<double>(value)}}));
}

// A signed decimal that fits 32 bits: an optional sign and digits only.
std::optional<std::int32_t> parse_int32(std::string_view text) {
  // from_chars accepts a minus sign but no plus, so one leading plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Leftover characters, as in "12a", or a number too large for 32 bits, such as 3000000000, give
  // none.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A plain decimal number of digits and at most one point; none for an empty text or a lone point.
std::optional<float> parse_decimal(std::string_view text) {
  // Checked before parsing because from_chars would also accept a minus sign, "inf", "nan" and
  // exponents such as "1e3".
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
    return std::nullopt;
  }
  float value = 0.0F;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at a second point, so "1.2.3" is refused here and not read as 1.2.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Task handle(HandlerContext& context, msg::TextStyleToggled&& message) {
  return send_text_command(context, command(std::move(message.style)));
}

Task handle(HandlerContext& context, msg::TextListToggled&& message) {
  return send_text_command(context, command(std::move(message.list)));
}

Task handle(HandlerContext& context, msg::TextAlignPicked&& message) {
  return send_text_command(context, command("alignment", json{{"value", std::move(message.alignment)}}));
}

Task handle(HandlerContext& context, msg::TextVerticalAlignPicked&& message) {
  return send_text_command(context, command("verticalAlign", json{{"value", std::move(message.alignment)}}));
}

Task handle(HandlerContext& context, msg::TextRotationPicked&& message) {
  return send_text_command(context, command("textRotation", json{{"value", message.degrees}}));
}

// Picking a font also closes the open menu, which the other handlers here leave alone.
Task handle(HandlerContext& context, msg::TextFontPicked&& message) {
  set_text_property(context.state, context.slots, command("font", json{{"fontId", std::move(message.font_id)}}));
  context.state.panel.open_menu.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::TextColorPicked&& message) {
  return send_text_command(context, command("textColor", color_value_json(message.color)));
}

Task handle(HandlerContext& context, msg::TextHighlightPicked&& message) {
  return send_text_command(context, command("bgColor", color_value_json(message.color)));
}

Task handle(HandlerContext& context, msg::TextFillPicked&& message) {
  return send_text_command(context, command("fillColor", color_value_json(message.color)));
}

Task handle(HandlerContext& context, msg::FontSizeSet&& message) {
  apply_font_size(context, message.size);
  return Task::none();
}

// Keeps the digits and drops the rest, so "12px" becomes "12" and "-8" becomes "8". The size
// limits wait for the submit; otherwise typing the 1 of "12" would already turn into 4.
Task handle(HandlerContext& context, msg::FontSizeTextEdited&& message) {
  std::string digits;
  for (const char c : message.text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  context.state.panel.font_size_input = std::move(digits);
  return Task::none();
}

Task handle(HandlerContext& context, msg::FontSizeTextSubmitted&&) {
  const auto size = parse_int32(context.state.panel.font_size_input);
  // An empty field or a number beyond 32 bits sends nothing and leaves the text as it stands.
  if (!size) return Task::none();
  apply_font_size(context, *size);
  return Task::none();
}

Task handle(HandlerContext& context, msg::LineHeightSet&& message) {
  apply_line_height(context, message.value);
  return Task::none();
}

// A comma counts as a decimal point, so "1,5" is kept as "1.5". Several points may stand while
// typing; parse_decimal refuses them on submit.
Task handle(HandlerContext& context, msg::LineHeightTextEdited&& message) {
  std::string kept;
  for (const char c : message.text) {
    if (c >= '0' && c <= '9') kept += c;
    if (c == '.' || c == ',') kept += '.';
  }
  context.state.panel.line_height_input = std::move(kept);
  return Task::none();
}

Task handle(HandlerContext& context, msg::LineHeightTextSubmitted&&) {
  const auto value = parse_decimal(context.state.panel.line_height_input);
  if (!value) return Task::none();
  // Typed values are clamped here, before apply_line_height: "0.2" goes out as 0.5 and "9" as 4.0,
  // and the field then shows the clamped value.
  apply_line_height(context, std::min(std::max(*value, smallest_line_height), largest_line_height));
  return Task::none();
}

}  // namespace kavelo::app
