/*
 * Converts the mind map's enumerations to and from their JSON names, through one name table for
 * each enumeration. The parse functions search a table and turn the position found into the
 * enumerator, and the name functions index the same table with the stored value. The two
 * directions therefore agree only while each table keeps the order of its enumeration.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "quillmere/plugins/mindmap_node/components.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

// In all four tables the index is the stored value: "up" stands at index 2 and so parses to the
// side whose value is 2. Reordering a table or its enumeration changes what a name parses to, with
// no error.
constexpr std::array<std::string_view, 4> side_names = {"left", "right", "up", "down"};
constexpr std::array<std::string_view, 4> node_shape_names = {"none", "rounded", "rect", "square"};
constexpr std::array<std::string_view, 2> direction_names = {"horizontal", "vertical"};
constexpr std::array<std::string_view, 2> connector_style_names = {"curved", "elbow"};

// The enumerator whose stored value is the position of the text among the names.
template <typename Enum, std::size_t N>
std::optional<Enum> enum_named(const std::array<std::string_view, N>& names, std::optional<std::string_view> text) {
  // An absent text and an unknown one both give none. The match is exact, so "Left" finds nothing.
  if (!text) return std::nullopt;
  const auto found = std::ranges::find(names, *text);
  if (found == names.end()) return std::nullopt;
  return static_cast<Enum>(found - names.begin());
}

// The JSON name of a stored value; a value outside the enumeration (only a cast can make one) reads as the
// first name rather than past the table.
template <typename Enum, std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, Enum value) {
  // The unsigned cast turns a negative value into a huge one, so the one comparison with N covers
  // both ends.
  const auto index = static_cast<std::size_t>(std::to_underlying(value));
  return index < N ? names[index] : names[0];
}

}  // namespace

std::string default_branch_color() { return std::string(MIND_MAP_BRANCH_PALETTE[0]); }

std::optional<MindMapSide> parse_mind_map_side(std::optional<std::string_view> text) {
  return enum_named<MindMapSide>(side_names, text);
}

std::optional<MindMapNodeShape> parse_mind_map_node_shape(std::optional<std::string_view> text) {
  return enum_named<MindMapNodeShape>(node_shape_names, text);
}

std::optional<MindMapDirection> parse_mind_map_direction(std::optional<std::string_view> text) {
  return enum_named<MindMapDirection>(direction_names, text);
}

std::optional<MindMapConnectorStyle> parse_mind_map_connector_style(std::optional<std::string_view> text) {
  return enum_named<MindMapConnectorStyle>(connector_style_names, text);
}

std::string_view mind_map_side_name(MindMapSide side) { return name_of(side_names, side); }

std::string_view mind_map_node_shape_name(MindMapNodeShape shape) {
  return name_of(node_shape_names, shape);
}

std::string_view mind_map_direction_name(MindMapDirection direction) {
  return name_of(direction_names, direction);
}

std::string_view mind_map_connector_style_name(MindMapConnectorStyle style) {
  return name_of(connector_style_names, style);
}

}  // namespace quillmere::plugins::mindmap_node
