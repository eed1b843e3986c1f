#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {
struct WorldContext;
}

// The component JSON of connector geometry: "line.element.geometry" (a LineGeometry) and
// "line.element.polyline" (a PolylineGeometry), and the element JSON of the connector kind built from the
// same keys. Readers are lenient: a missing key or a value of the wrong kind takes its default, unknown keys
// and names read as defaults, only a colour the parser refuses fails. Numbers are 32-bit floats: a JSON
// number is narrowed on reading (one beyond the float range counts as no number) and written as the double
// equal to the float, a non-finite one as null. Writers leave out absent options, false flags and names of
// value 0.
namespace quillmere::plugins::line_element {

// A line as the writers take it: the component's fields (pattern_spacing is derived and not written) and the
// z-index to write, if any.
struct ConnectorLine {
  core::LineGeometry geometry;
  std::optional<std::int32_t> z_index;

  friend bool operator==(const ConnectorLine&, const ConnectorLine&) = default;
};

// A polyline as the writers take it (pattern_spacing and generated_outline are not written).
struct ConnectorPolyline {
  core::PolylineGeometry geometry;
  std::optional<std::int32_t> z_index;

  friend bool operator==(const ConnectorPolyline&, const ConnectorPolyline&) = default;
};

using ConnectorGeometry = std::variant<ConnectorLine, ConnectorPolyline>;

// ---- Reading ----

// Reads "line.element.geometry" onto the entity: its LineGeometry with pattern spacing and bounds, the
// identity Transform when it has none, its ZIndex (from "zIndex", else "z", else 2; layer normal) and the
// EntityType "line" when it has none. A "line" entity that already holds a geometry of either kind is left
// alone. The whole object is read before the world is touched: a colour the parser refuses fails with the
// parser's text and changes nothing. Only then is a PolylineGeometry removed. A gone entity fails with
// "Failed to insert line geometry: " and the store's error.
std::expected<void, std::string> read_line_geometry(core::WorldContext& world, core::Entity entity,
                                                    const nlohmann::json& component);

// The same from the object's text, read without a tree; none leaves the text to the tree (a text that is no
// well-formed object, that writes a member read here twice, or whose "color" is neither a string nor null).
std::optional<std::expected<void, std::string>> read_line_geometry_text(core::WorldContext& world,
                                                                        core::Entity entity,
                                                                        std::string_view component);

// Reads "line.element.polyline" the same way, removing a LineGeometry. An entity with LineElementNoSelection
// (an outline another element keeps) loses its LineGeometry and stores nothing.
std::expected<void, std::string> read_polyline_geometry(core::WorldContext& world, core::Entity entity,
                                                        const nlohmann::json& component);

// The values the readers store, without a world: pattern spacing derived, the z-index left to read_z_index.
std::expected<core::LineGeometry, std::string> parse_line_geometry(const nlohmann::json& component);
std::expected<core::PolylineGeometry, std::string> parse_polyline_geometry(const nlohmann::json& component);

// utils::parse_color of the value or its absence (opaque black); its error text unchanged.
std::expected<utils::Color, std::string> parse_color_field(const nlohmann::json* value);

// The number of a name by its enumeration; absent and unknown names give 0.
std::uint32_t parse_line_pattern(std::optional<std::string_view> name);
std::uint32_t parse_arrow(std::optional<std::string_view> name);
std::uint32_t parse_arrow_style(std::optional<std::string_view> name);

// "zIndex", or only when it is absent "z", clamped to the 32-bit range and truncated toward zero; none when
// neither key is there or the key found holds no number.
std::optional<std::int32_t> read_z_index(const nlohmann::json& component);

// A control point, present when either key is (whatever its value); each coordinate its key's number, else
// its default.
std::optional<core::Vec2> read_control_point(const nlohmann::json& component, std::string_view x_key,
                                             std::string_view y_key, float default_x, float default_y);

// An offset [x, y]: an array of at least two elements whose first two are numbers; anything else is none.
std::optional<core::Vec2> read_handle_offset(const nlohmann::json* value);

// ---- Writing ----

// How a writer turns a colour channel into its two hexadecimal digits: the element JSON of the kind "line"
// rounds, the component JSON of the connector factories truncates.
enum class HexDigits : std::uint8_t { rounded, truncated };

nlohmann::json write_line_geometry(const ConnectorLine& line, std::string_view type,
                                   HexDigits digits = HexDigits::rounded);
nlohmann::json write_polyline_geometry(const ConnectorPolyline& polyline, std::string_view type,
                                       HexDigits digits = HexDigits::rounded);
// Either writer under the type "line": the element JSON of the connector kind.
nlohmann::json write_connector_geometry(const ConnectorGeometry& geometry);

// "#RRGGBB": each channel clamped to 0..1, scaled to 255 and rounded half away from zero; alpha is dropped.
std::string color_to_hex(const utils::Color& color);
// "#RRGGBB": each channel scaled to 255, clamped to 0..255 and truncated toward zero; alpha is dropped.
std::string color_to_truncated_hex(const utils::Color& color);

// ---- Pasting ----

// Moves a pasted "line.element.geometry" object by (dx, dy): each of "startX", "endX", "ctrl1X", "ctrl2X"
// that holds a number gets dx added (in 32-bit floats), each of the matching Y keys dy. Other keys, and a
// value that is not an object, are left alone.
void translate_line_json(nlohmann::json& component, float dx, float dy);

// Moves a pasted "line.element.polyline" object: every element of "points" that is an array of two or more
// gets dx added to its first and dy to its second element, each only when it is a number. Points written as
// objects stay; "handles" are offsets from their points and stay too.
void translate_polyline_json(nlohmann::json& component, float dx, float dy);

// Whether a pasted connector is moved by rewriting its points: only when none of its element's component
// objects is a "transform", which would move it instead.
bool translates_without_transform(std::span<const nlohmann::json> element_components);

}  // namespace quillmere::plugins::line_element
