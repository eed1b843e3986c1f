/*
 * Turns colour texts into colours and picks a readable text colour for a fill. Digits are checked
 * before they are combined, so the channel helpers only see valid ones.
 */
#include "render/card_colors.hpp"

#include "quillmere/utils/text.hpp"
#include "render/card_texts.hpp"

namespace quillmere::plugins::task_card {

namespace {

// Doubles the digit: 8 becomes 0x88, that is 136/255, and f becomes exactly 1.
float short_channel(char digit) { return static_cast<float>(17 * utils::hex_digit_value(digit)) / 255.0f; }

float long_channel(char high, char low) {
  return static_cast<float>(16 * utils::hex_digit_value(high) + utils::hex_digit_value(low)) / 255.0f;
}

}  // namespace

utils::Color parse_task_card_color(std::string_view text) {
  std::string_view digits = trim_card_text(text);
  while (digits.starts_with('#')) digits.remove_prefix(1);
  // The length is taken after trimming and stripping, so an eight-digit form with alpha also falls
  // back.
  if (digits.size() != 3 && digits.size() != 6) return fallback_card_color;
  // Every place must be a digit: a pair such as "+f" would read as a signed byte.
  for (const char c : digits) {
    if (utils::hex_digit_value(c) < 0) return fallback_card_color;
  }
  if (digits.size() == 3) {
    return utils::Color{short_channel(digits[0]), short_channel(digits[1]), short_channel(digits[2]), 1.0f};
  }
  // The same value parse_hex_channel_unit gives for each pair.
  return utils::Color{long_channel(digits[0], digits[1]), long_channel(digits[2], digits[3]),
                      long_channel(digits[4], digits[5]), 1.0f};
}

std::optional<float> parse_hex_channel_unit(std::string_view text) {
  const auto value = utils::parse_hex_u8(text);
  if (!value) return std::nullopt;
  return static_cast<float>(*value) / 255.0f;
}

utils::Color contrast_text_color(std::string_view color_text) {
  return contrast_text_color_over(parse_task_card_color(color_text));
}

utils::Color contrast_text_color_over(const utils::Color& fill) {
  // For fallback_card_color this gives 0.0897 + 0.2583 + 0.114 = 0.462, below 0.6, hence white
  // text.
  const float brightness = 0.299f * fill.r + 0.587f * fill.g + 0.114f * fill.b;
  return brightness > 0.6f ? dark_label_text : light_label_text;
}

}  // namespace quillmere::plugins::task_card
