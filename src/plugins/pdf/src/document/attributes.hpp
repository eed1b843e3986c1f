#pragma once

// Reading attribute values of a page's SVG elements.

#include <optional>
#include <string_view>

#include <pugixml.hpp>

namespace quillmere::plugins::pdf {

// The value of the attribute with this plain name. Only attributes without a namespace prefix match, so
// "xlink:href" is not found as "href".
std::optional<std::string_view> xml_attribute(const pugi::xml_node& element, std::string_view name);

// The part of a qualified name after its last ":" (the whole name when it has none).
std::string_view local_name(std::string_view qualified_name);

// Elements are told apart by their local name only, whatever their namespace.
bool has_local_name(const pugi::xml_node& element, std::string_view name);

// A length attribute: the longest leading run of digits, "+", "-" and "." read as a number. Units, percent
// signs and exponents end the run and are not applied ("612pt" → 612, "50%" → 50, "1e3" → 1). Nothing when
// the attribute is absent or the run is not one number ("pt", "12.5.3", "-").
std::optional<float> parse_svg_length(std::optional<std::string_view> text);

}  // namespace quillmere::plugins::pdf
