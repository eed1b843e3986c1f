#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/utils/color.hpp"

// The path of a connector, which shapes also use for their stroke outline and a database shape for its
// rings. Points are in the carrier's local frame.
namespace quillmere::core {

// The Bezier handles of one point, as offsets from it. A segment runs from its start point plus the start's
// outgoing handle to its end point plus the end's incoming handle; a missing handle makes that end straight.
struct PolylineHandle {
  std::optional<Vec2> in;
  std::optional<Vec2> out;

  friend constexpr bool operator==(const PolylineHandle&, const PolylineHandle&) = default;
};

enum class LineJoint : std::uint8_t { Sharp = 0, Rounded = 1 };

// Kept in the core: its path extent is computed here, and shapes, tables, frames and mind maps, which do not
// build on the connector, carry it too. The connector plug-in names its record (line_element/components.hpp).
struct PolylineGeometry {
  static constexpr std::string_view type_path = "quillmere_plugin_line_element::components::PolylineGeometry";

  static constexpr std::uint32_t solid = 0;
  static constexpr std::uint32_t dashed = 1;
  static constexpr std::uint32_t dotted = 2;
  static constexpr std::uint32_t wavy = 3;

  std::vector<Vec2> points;
  // None, or one entry per point.
  std::optional<std::vector<PolylineHandle>> handles;
  utils::Color color{0.0f, 0.0f, 0.0f, 1.0f};
  std::optional<utils::Color> fill_color;
  std::uint32_t pattern = solid;
  // 0 none, 1 end, 2 start, 3 both.
  std::uint8_t arrow = 0;
  // 0 triangle, 1 angle, 2 stealth, 3 diamond, 4 circle, 5 triangleThin.
  std::uint8_t arrow_style = 0;
  float thickness = 1.0f;
  // 12 × thickness for dashed, 3 × thickness for dotted, else 0.
  float dash_spacing = 0.0f;
  bool auto_smooth = false;
  LineJoint joint = LineJoint::Sharp;
  bool orthogonal = false;
  bool closed = false;
  bool round_caps = false;
  // Set on the outlines the shape code derives from a Geometry. Never read from or written to JSON.
  bool generated_outline = false;

  friend bool operator==(const PolylineGeometry&, const PolylineGeometry&) = default;
};

// Marks a connector polyline that is drawn but never selected on its own (a shape's outline, a database
// shape's rings). Kept in the core: the engine's selection frame reads it. The connector plug-in names its
// record (line_element/components.hpp).
struct LineElementNoSelection {
  static constexpr std::string_view type_path = "quillmere_plugin_line_element::components::LineElementNoSelection";

  friend constexpr bool operator==(const LineElementNoSelection&, const LineElementNoSelection&) = default;
};

// The local box of the path: its points, the extrema of its Bezier segments and, when closed, of the
// segment back to the first point. None for a polyline without points. The stroke's own width is not
// included.
std::optional<Rect> polyline_path_extent(const PolylineGeometry& polyline);

}  // namespace quillmere::core
