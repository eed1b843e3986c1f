#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/line_pattern.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"

// The records of a connector. Its geometry (LineGeometry or PolylineGeometry) and the no-selection marker
// live in the core, because shapes and text boxes draw with them too; this plug-in adds the binding of its
// ends and the run-time records of its label gaps and double clicks.
namespace quillmere::plugins::line_element {

using core::LineElementNoSelection;
using core::LineGeometry;
using core::LineJoint;
using core::LinePattern;
using core::PolylineGeometry;
using core::PolylineHandle;
using core::pattern_spacing_for;

// The keys of the connector's records.
inline constexpr std::string_view line_geometry_key = "line.element.geometry";
inline constexpr std::string_view polyline_key = "line.element.polyline";
inline constexpr std::string_view no_selection_key = "line.element.no-selection";

// Which ends carry an arrow head: LineGeometry::arrow and PolylineGeometry::arrow.
enum class ArrowEnds : std::uint32_t { None = 0, End = 1, Start = 2, Both = 3 };

// The shape of the arrow heads: LineGeometry::arrow_style and PolylineGeometry::arrow_style.
enum class ArrowStyle : std::uint32_t { Triangle = 0, Angle = 1, Stealth = 2, Diamond = 3, Circle = 4, TriangleThin = 5 };

// How a bound end finds its point on the target.
enum class BindingAnchor : std::uint8_t {
  // Whichever side of the target faces the connector.
  AutoCenter = 0,
  // Position `t` along `side`.
  FixedSide = 1,
  // The point (t, local_y) of the target's own frame.
  FixedPoint = 2,
};

// A side of the target in its own frame. Top is the side of greatest y, which board y growing downward
// draws lowest; the outward normals are (0, +1), (+1, 0), (0, −1), (−1, 0) in this order.
enum class BindingSide : std::uint8_t { Top = 0, Right = 1, Bottom = 2, Left = 3 };

// One bound end of a connector.
struct BindingEndpoint {
  // The target's board transform when the end was last re-attached; kept by the connector kind's world
  // system, absent after reading and never saved.
  std::optional<core::Transform> target_snapshot;
  BindingAnchor anchor = BindingAnchor::FixedSide;
  // Kept for every anchor kind.
  BindingSide side = BindingSide::Top;
  // FixedSide: 0 at the side's least coordinate (x for top and bottom, y for left and right), 1 at its
  // greatest. FixedPoint: the local point's x.
  float t = 0.5f;
  // FixedPoint: the local point's y; not read for the other anchors.
  float local_y = 0.0f;
  // Never of generation 0: the reader refuses such ids.
  core::Entity target;

  friend constexpr bool operator==(const BindingEndpoint&, const BindingEndpoint&) = default;
};

// The elements a connector's ends are bound to. Both ends absent behaves as an unbound connector.
// Registry key "line.binding".
struct LineBinding {
  static constexpr std::string_view type_path = "quillmere_plugin_line_element::components::LineBinding";
  static constexpr std::string_view registry_key = "line.binding";

  std::optional<BindingEndpoint> start;
  std::optional<BindingEndpoint> end;

  friend constexpr bool operator==(const LineBinding&, const LineBinding&) = default;
};

// Where a dragged connector end snaps, kept under the tool state "line.snap" from a drag's first move until
// the selection tool ends the drag; each move replaces it and the commit reads it.
struct LineSnap {
  // The anchor value of an end that snaps to nothing.
  static constexpr std::uint8_t no_anchor = 255;

  // Meaningless when `anchor` is no_anchor.
  core::Entity target;
  // A BindingAnchor value, or no_anchor.
  std::uint8_t anchor = no_anchor;
  BindingSide side = BindingSide::Top;
  // fixedSide: the position along the side; fixedPoint: the local point's x.
  float t = 0.0f;
  // fixedPoint: the local point's y.
  float local_y = 0.0f;
  // The connector being edited and the id of its dragged handle (its start or its end).
  core::Entity connector;
  std::uint32_t handle = 0;

  friend constexpr bool operator==(const LineSnap&, const LineSnap&) = default;
};

// The gap cut into a connector's stroke under its own label. Run time only: no registry key.
struct LineGap {
  static constexpr std::string_view type_path = "quillmere_plugin_line_element::components::LineGap";

  // Half the label box's width, along the connector, and half its height.
  float half_width = 10.0f;
  float half_height = 10.0f;
  // The label's text entity.
  core::Entity label;
  // The label's position along the connector: a fraction of its arc length from the start.
  float t = 0.5f;
  // The label box's rotation, radians.
  float angle = 0.0f;

  friend constexpr bool operator==(const LineGap&, const LineGap&) = default;
};

// A label box of another connector lying over this one, in board units, already grown by the label
// system's margin.
struct GapBox {
  float center_x = 0.0f;
  float center_y = 0.0f;
  float half_width = 0.0f;
  float half_height = 0.0f;
  // Radians.
  float angle = 0.0f;

  friend constexpr bool operator==(const GapBox&, const GapBox&) = default;
};

// The gaps cut into a connector's stroke where other connectors' labels lie over it. Run time only.
struct LineGapList {
  static constexpr std::string_view type_path = "quillmere_plugin_line_element::components::LineGapList";

  std::vector<GapBox> gaps;

  friend bool operator==(const LineGapList&, const LineGapList&) = default;
};

// Where a connector was double-clicked, for the label system to place a label there: in the connector's
// own frame when it has a Transform and bounds, else in board units. Run time only.
struct LineDoubleClickMarker {
  static constexpr std::string_view type_path = "quillmere_plugin_line_element::components::LineDoubleClickMarker";

  float x = 0.0f;
  float y = 0.0f;

  friend constexpr bool operator==(const LineDoubleClickMarker&, const LineDoubleClickMarker&) = default;
};

}  // namespace quillmere::plugins::line_element
