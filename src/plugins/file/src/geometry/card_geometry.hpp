#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "quillmere/core/spatial/rect.hpp"

// The shape of a file card, pure: the badge and the two text boxes under the card are placed from the
// card's size alone, in the card's local frame (centred on the origin, y growing downwards). All arithmetic
// is in 32-bit floats, as the drawn children are.
namespace quillmere::plugins::file {

// A rectangle given by its top-left corner and its size.
struct CardBox {
  float left = 0.0f;
  float top = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr float center_x() const { return left + width / 2.0f; }
  constexpr float center_y() const { return top + height / 2.0f; }

  friend constexpr bool operator==(const CardBox&, const CardBox&) = default;
};

// Where the parts of a card of width w and height h go. The badge overhangs the card's left edge by w/8;
// the name and size boxes lie under the card, twice as wide and centred on it.
struct CardLayout {
  CardBox badge;
  CardBox name;
  CardBox size;
  float line_unit = 0.0f;  // clamp(0.18·h, 16, 26): half the name box's height

  friend constexpr bool operator==(const CardLayout&, const CardLayout&) = default;
};

// The gap between the card's bottom edge and the name box.
inline constexpr float card_gap_under_card = 2.0f;

CardLayout card_layout(float width, float height);

// The smallest rectangle holding the local rectangle and the badge and text boxes of a card of its size,
// grown by 2 on every side: what selecting and picking a card cover. Picking asks it of every card it
// tries, so it takes the four edges straight from the size, in the order card_layout's boxes give them,
// instead of laying out the whole card.
inline core::Rect card_extent(const core::Rect& local) {
  constexpr float margin = 2.0f;
  const float width = local.max_x - local.min_x;
  const float height = local.max_y - local.min_y;
  const float line_unit = std::min(std::max(0.18f * height, 16.0f), 26.0f);
  const float badge_left = -0.625f * width;
  const float badge_top = -0.325f * height;
  const float name_top = height / 2.0f + card_gap_under_card;
  const float size_top = name_top + 2.0f * line_unit;
  const float size_height = std::min(std::max(0.75f * line_unit, 12.0f), 20.0f);
  // The name and size boxes share their left and right edges; the name's bottom is the size's top.
  const float min_x = std::min(std::min(local.min_x, badge_left), -width);
  const float min_y = std::min(std::min(std::min(local.min_y, badge_top), name_top), size_top);
  const float max_x = std::max(std::max(local.max_x, badge_left + 0.75f * width), -width + 2.0f * width);
  const float max_y =
      std::max(std::max(std::max(local.max_y, badge_top + 0.25f * height), size_top), size_top + size_height);
  return {min_x - margin, min_y - margin, max_x + margin, max_y + margin};
}

// The type name printed on a badge: the extension of the name's last path component ("/" or "\"), trimmed,
// with a to z in capitals (archive.tar.gz → GZ, отчёт.docx → DOCX). None for a name without one: no ".",
// a component whose only "." leads it (.bashrc), "." and "..", or an extension that is blank ("a.").
std::optional<std::string> file_type_label(std::string_view file_name);

// file_type_label, else "DOC": the badge of a card whose name says nothing of its type.
std::string label_or_doc(std::string_view file_name);

// Font sizes of the card's three texts, from their boxes.
float badge_font_size(const CardBox& badge);
float name_font_size(const CardBox& name);
float size_font_size(const CardBox& size);

}  // namespace quillmere::plugins::file
