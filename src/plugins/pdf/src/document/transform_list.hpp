#pragma once

// SVG transform lists ("translate(10) scale(2)") and the transform an element adds to its parent's.

#include <optional>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "document/affine.hpp"
#include "document/paint.hpp"

namespace quillmere::plugins::pdf {

inline bool is_piece_separator(char character) {
  return character == ',' || character == ' ' || (character >= '\t' && character <= '\r');
}

// Calls visit with each piece of the text cut at every "," and white-space character, empty pieces dropped.
template <class Visit>
void for_each_piece(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  for (std::size_t index = 0; index <= text.size(); ++index) {
    if (index == text.size() || is_piece_separator(text[index])) {
      if (index > start) visit(text.substr(start, index - start));
      start = index + 1;
    }
  }
}

// Calls visit with every piece that reads as a whole number, in order.
template <class Visit>
void for_each_number(std::string_view text, Visit&& visit) {
  for_each_piece(text, [&visit](std::string_view piece) {
    if (const auto number = parse_f64(piece)) visit(*number);
  });
}

// The pieces as a list.
std::vector<std::string_view> split_pieces(std::string_view text);

// Every piece that reads as a whole number; "10-5" is one piece and is dropped.
std::vector<double> split_numbers(std::string_view text);

// Items compose left to right, so the last one acts on points first. Unknown names and short matrix lists
// are the identity; an item without its ")" ends the list unapplied. Angles are in degrees.
Affine parse_transform_list(std::string_view text);

// The inherited matrix times the element's own "transform"; the inherited one when it has none.
Affine element_transform(const Affine& inherited, const pugi::xml_node& element);
// The same for the text of a "transform" attribute, absent or not.
Affine element_transform(const Affine& inherited, std::optional<std::string_view> transform);

}  // namespace quillmere::plugins::pdf
