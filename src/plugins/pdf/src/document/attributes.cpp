/*
 * Looks up attributes and element names in a pugixml tree and reads lengths from their text.
 * Absence and unusable text both come back as nullopt, so a lookup result can go straight into
 * parse_svg_length.
 */
#include "document/attributes.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quillmere::plugins::pdf {

std::optional<std::string_view> xml_attribute(const pugi::xml_node& element, std::string_view name) {
  for (const pugi::xml_attribute attribute : element.attributes()) {
    const std::string_view attribute_name = attribute.name();
    if (attribute_name == name && attribute_name.find(':') == std::string_view::npos) {
      // The view points into the document's own memory, so it must not outlive the document or a
      // change to this attribute.
      return std::string_view(attribute.value());
    }
  }
  return std::nullopt;
}

std::string_view local_name(std::string_view qualified_name) {
  const auto colon = qualified_name.rfind(':');
  return colon == std::string_view::npos ? qualified_name : qualified_name.substr(colon + 1);
}

bool has_local_name(const pugi::xml_node& element, std::string_view name) {
  return element.type() == pugi::node_element && local_name(element.name()) == name;
}

std::optional<float> parse_svg_length(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::size_t length = 0;
  while (length < text->size()) {
    const char character = (*text)[length];
    if (!((character >= '0' && character <= '9') || character == '+' || character == '-' || character == '.')) break;
    ++length;
  }
  std::string_view run = text->substr(0, length);
  // from_chars takes no leading "+".
  if (run.starts_with('+')) run.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value);
  // The whole run must be consumed: "12.5.3" parses as 12.5 but stops at the second point, so it
  // is refused. An empty run fails with an error.
  if (error != std::errc{} || end != run.data() + run.size()) return std::nullopt;
  // A length a 32-bit float cannot hold is as unusable as one that does not parse.
  if (std::abs(value) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(value);
}

}  // namespace quillmere::plugins::pdf
