#pragma once

#include <cstdint>

// Which part of a card a child entity draws: the `part` of its TaskCardOwned. One child per card and code.
namespace quillmere::plugins::task_card {

enum class CardPart : std::uint8_t {
  inner_panel = 20,  // the white rounded rectangle over the card colour
  status_background = 21,
  status_text = 22,
  assignee_circle = 23,
  assignee_initials = 24,
  assignee_picture = 25,
  date_background = 26,
  date_text = 27,
  calendar_body = 28,
  calendar_page = 29,
  calendar_left_ring = 30,
  calendar_right_ring = 31,
  scroll_up_icon = 32,
  scroll_down_icon = 33,
  scroll_up_button = 34,
  scroll_down_button = 35,
  first_tag_chip = 40,  // chip i: background 40 + 2·i, text 41 + 2·i
};

// A card shows at most this many tag chips; the codes of chip 7 end at 55.
inline constexpr int max_tag_chips = 8;

constexpr std::uint8_t part_code(CardPart part) { return static_cast<std::uint8_t>(part); }

constexpr std::uint8_t tag_chip_background(int chip) {
  return static_cast<std::uint8_t>(part_code(CardPart::first_tag_chip) + 2 * chip);
}
constexpr std::uint8_t tag_chip_text(int chip) { return static_cast<std::uint8_t>(tag_chip_background(chip) + 1); }

}  // namespace quillmere::plugins::task_card
