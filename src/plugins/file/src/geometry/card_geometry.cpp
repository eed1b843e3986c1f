/*
 * Computes a card's layout, its badge text and its font sizes from plain values, without touching
 * the world. The boxes made by card_layout feed the three font size functions.
 */
#include "geometry/card_geometry.hpp"

#include <algorithm>

#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::file {

namespace {

// std::clamp's precondition is lo <= hi; these bounds are constants that meet it.
float clamp_to(float value, float lo, float hi) { return std::min(std::max(value, lo), hi); }

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Only a to z change, so the bytes of multi-byte UTF-8 characters stay intact.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

CardLayout card_layout(float width, float height) {
  // A height of 100 gives 18. card_extent repeats these factors and limits, so change both
  // together, or the selectable area no longer fits the parts.
  const float s = clamp_to(0.18f * height, 16.0f, 26.0f);
  CardLayout layout;
  layout.line_unit = s;
  // For a 200 by 100 card the badge runs from x -125 to 25 and from y -32.5 to -7.5.
  layout.badge = {-0.625f * width, -0.325f * height, 0.75f * width, 0.25f * height};
  const float name_top = height / 2.0f + card_gap_under_card;
  layout.name = {-width, name_top, 2.0f * width, 2.0f * s};
  layout.size = {-width, name_top + 2.0f * s, 2.0f * width, clamp_to(0.75f * s, 12.0f, 20.0f)};
  return layout;
}

std::optional<std::string> file_type_label(std::string_view file_name) {
  const std::string_view name = utils::trim_unicode_white_space(file_name);
  const std::size_t separator = name.find_last_of("/\\");
  // Cutting off the folders first keeps a dot in a folder name from counting: "v1.2/readme" has no
  // extension.
  const std::string_view component = separator == std::string_view::npos ? name : name.substr(separator + 1);
  if (component == "." || component == "..") return std::nullopt;
  const std::size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // The second trim handles blanks after the dot: "a. pdf" gives PDF.
  const std::string_view extension = utils::trim_unicode_white_space(component.substr(dot + 1));
  if (extension.empty()) return std::nullopt;
  return ascii_upper(extension);
}

std::string label_or_doc(std::string_view file_name) { return file_type_label(file_name).value_or("DOC"); }

float badge_font_size(const CardBox& badge) { return clamp_to(0.6f * badge.height, 10.0f, 40.0f); }

// The name box is two line units high, so the size is 0.65 of one unit: 11.7 for a unit of 18.
float name_font_size(const CardBox& name) { return clamp_to(0.65f * name.height / 2.0f, 10.0f, 20.0f); }

float size_font_size(const CardBox& size) { return clamp_to(0.7f * size.height, 9.0f, 18.0f); }

}  // namespace quillmere::plugins::file
