#pragma once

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

CardLayout card_layout(float width, float height);

// The smallest rectangle holding the local rectangle and the badge and text boxes of a card of its size,
// grown by 2 on every side: what selecting and picking a card cover.
core::Rect card_extent(const core::Rect& local);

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
