#pragma once

#include <optional>
#include <string_view>

#include "quillmere/utils/color.hpp"

// How a card reads the colour texts of its data (card, status, assignee and tag colours): leniently, so a
// colour that cannot be read shows as the default card blue instead of failing the card.
namespace quillmere::plugins::task_card {

// (0.30, 0.44, 1.00), the shown form of "#4C6FFF": what an unreadable colour becomes.
inline constexpr utils::Color fallback_card_color{0.30f, 0.44f, 1.00f, 1.0f};
// Text over a light fill, and over a dark one.
inline constexpr utils::Color dark_label_text{0.10f, 0.12f, 0.16f, 1.0f};
inline constexpr utils::Color light_label_text{1.0f, 1.0f, 1.0f, 1.0f};

// White space trimmed, every leading "#" stripped, then 3 hexadecimal digits (each d giving 17·d/255) or 6
// (each pair giving its value/255); alpha 1. Anything else gives fallback_card_color.
utils::Color parse_task_card_color(std::string_view text);

// One hexadecimal byte (an optional leading "+") divided by 255; none for an empty text, a bad digit or a
// value above 255.
std::optional<float> parse_hex_channel_unit(std::string_view text);

// Dark text over a fill whose weighted brightness 0.299·r + 0.587·g + 0.114·b is above 0.6, else white.
utils::Color contrast_text_color(std::string_view color_text);
// The same for a colour already read.
utils::Color contrast_text_color_over(const utils::Color& fill);

}  // namespace quillmere::plugins::task_card
