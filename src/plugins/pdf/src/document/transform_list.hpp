#pragma once

// SVG transform lists ("translate(10) scale(2)") and the transform an element adds to its parent's.

#include <optional>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "document/affine.hpp"

namespace quillmere::plugins::pdf {

// The text cut at every "," and white-space character, empty pieces dropped.
std::vector<std::string_view> split_pieces(std::string_view text);

// Every piece that reads as a whole number; "10-5" is one piece and is dropped.
std::vector<double> split_numbers(std::string_view text);

// Items compose left to right, so the last one acts on points first. Unknown names and short matrix lists
// are the identity; an item without its ")" ends the list unapplied. Angles are in degrees.
Affine parse_transform_list(std::string_view text);

// The inherited matrix times the element's own "transform"; the inherited one when it has none.
Affine element_transform(const Affine& inherited, const pugi::xml_node& element);

}  // namespace quillmere::plugins::pdf
