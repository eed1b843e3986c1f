/*
 * Turns pointer events into a new connector: a press fixes the start, each move with the primary
 * button held recomputes the end and redraws the preview, and the release returns a spawn request
 * and hands over to the selection tool. The points, the line type and the bindings of both ends
 * sit in one drag state, which the press fills before moves and the release read it. Color,
 * thickness and arrows set by configure feed both the preview and the spawned geometry. The
 * connector is not created here but returned as JSON components in the tool's response.
 */
#include "quillmere/plugins/line/tool/line_tool.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line/tool/end_binding.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"
#include "quillmere/plugins/line_element/model/binding_codec.hpp"
#include "quillmere/plugins/line_element/model/geometry_codec.hpp"

namespace quillmere::plugins::line {

using core::Vec2;
using nlohmann::json;

namespace {

// The tangent of 12 degrees: an unbound end this close to an axis is laid on it.
constexpr float axis_snap_slope = 0.21255656f;
// A curve is previewed as 32 straight chords, which takes 33 points.
constexpr std::size_t curve_preview_chords = 32;
constexpr std::string_view select_tool = "select";

// An unknown name gives nullopt rather than a default, so configure can keep the line type already
// chosen.
std::optional<ToolLineType> line_type_named(std::string_view name) {
  if (name == "straight" || name == "line") return ToolLineType::Straight;
  if (name == "elbow" || name == "elbowH" || name == "elbowHorizontal") return ToolLineType::ElbowHorizontal;
  if (name == "elbowV" || name == "elbowVertical") return ToolLineType::ElbowVertical;
  if (name == "curved" || name == "curve") return ToolLineType::Curve;
  return std::nullopt;
}

// The values combine as bits, 1 for the end and 2 for the start, so both is 3; they match
// ArrowEnds. An unknown name means no arrow.
std::uint32_t arrow_named(std::string_view name) {
  if (name == "end") return 1;
  if (name == "start") return 2;
  if (name == "both") return 3;
  return 0;
}

// The numbers match ArrowStyle and are written into the geometry as they are, so the two lists
// must change together. Any other name gives 0, the plain triangle.
std::uint32_t arrow_style_named(std::string_view name) {
  if (name == "angle") return 1;
  if (name == "stealth") return 2;
  if (name == "diamond") return 3;
  if (name == "circle") return 4;
  if (name == "triangleThin") return 5;
  return 0;
}

std::uint32_t pattern_named(std::string_view name) {
  if (name == "dashed") return core::LineGeometry::dashed;
  if (name == "dotted") return core::LineGeometry::dotted;
  if (name == "wavy") return core::LineGeometry::wavy;
  return core::LineGeometry::solid;
}

// Works in the target's own frame, where Top is the side of greatest y. The other coordinate is
// taken as 0, which is the middle of the side for a box centred on its local origin: a box from
// (-50, -20) to (50, 20) gives (50, 0) for Right.
Vec2 box_side_middle(const core::BoundingBox& box, BindingSide side) {
  switch (side) {
    case BindingSide::Top: return {0.0f, box.max.y};
    case BindingSide::Right: return {box.max.x, 0.0f};
    case BindingSide::Bottom: return {0.0f, box.min.y};
    case BindingSide::Left: return {box.min.x, 0.0f};
  }
  return {};
}

float tool_distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

std::optional<utils::Color> parse_line_tool_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // from_chars accepts no plus sign, so one is removed here first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // Text that is only partly hexadecimal stops before its end, and a value beyond 32 bits sets the
  // error; both are refused.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // The bytes are read as red, green and blue from high to low, and alpha is fixed at 1. For
  // "#FF8000" the value is 0xFF8000, giving 1.0, 128/255 or about 0.502, and 0.
  return utils::Color{static_cast<float>((value >> 16) & 0xFF) / 255.0f, static_cast<float>((value >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(value & 0xFF) / 255.0f, 1.0f};
}

// Applies a partial update: a key that is absent or of the wrong type leaves its setting as it
// was. An unknown line type or unreadable color also keeps the old value, while an unknown arrow,
// arrow style or pattern name falls back to its default.
void LineTool::configure(const json& settings) {
  if (!settings.is_object()) return;
  if (const auto* name = core::json_fields::string_member(settings, "lineType")) {
    if (const auto type = line_type_named(*name)) drag.line_type = *type;
  }
  if (const auto it = settings.find("arrow"); it != settings.end()) {
    // The toolbar's flyout sends a flag: an arrow at the end, or none.
    if (it->is_boolean()) arrow = it->get<bool>() ? 1 : 0;
    if (it->is_string()) arrow = arrow_named(it->get_ref<const std::string&>());
  }
  if (const auto* name = core::json_fields::string_member(settings, "arrowStyle")) {
    arrow_style = arrow_style_named(*name);
  }
  if (const auto it = settings.find("thickness"); it != settings.end() && it->is_number()) {
    thickness = static_cast<float>(it->get<double>());
  }
  if (const auto* name = core::json_fields::string_member(settings, "pattern")) pattern = pattern_named(*name);
  if (const auto* text = core::json_fields::string_member(settings, "color")) {
    if (const auto parsed = parse_line_tool_color(*text)) color = *parsed;
  }
}

void LineTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

// Drops the bindings and everything drawn for the drag but keeps the line type and the style
// settings, so the next drag uses them again. The start and end points can stay because press
// overwrites both.
void LineTool::reset(core::InteractionState& state) {
  dragging = false;
  drag.start_binding.reset();
  drag.end_binding.reset();
  drag.hovered_target.reset();
  state.clear_preview_items();
  core::clear_polyline_preview(state);
  state.set_cursor(core::CursorKind::Named::Default);
}

void LineTool::deactivate(core::ToolCallContext& context) { reset(context.interaction); }

core::ToolResponse LineTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  namespace te = core::tool_event;
  if (const auto* down = std::get_if<te::PointerDown>(&event)) {
    if (down->button != 0) return core::ToolResponse::ignored();
    return press(context);
  }
  if (const auto* move = std::get_if<te::PointerMove>(&event)) {
    if (!dragging) return hover(context);
    // Bit 0 of the mask is the primary button. A move without it is ignored, yet the drag stays
    // open until a release, Escape or deactivation.
    if ((move->buttons & 1u) == 0) return core::ToolResponse::ignored();
    return drag_move(context);
  }
  if (const auto* up = std::get_if<te::PointerUp>(&event)) {
    if (!dragging || up->button != 0) return core::ToolResponse::ignored();
    return release(context);
  }
  if (const auto* key = std::get_if<te::KeyDown>(&event)) {
    if (key->key != "Escape" && key->code != "Escape") return core::ToolResponse::ignored();
    // Escape leaves the tool even when no drag is under way, and no spawn request is made, so a
    // half-drawn line vanishes.
    reset(context.interaction);
    core::ToolResponse response = core::ToolResponse::handled();
    response.activate_tool = std::string(select_tool);
    return response;
  }
  return core::ToolResponse::ignored();
}

core::ToolResponse LineTool::press(core::ToolCallContext& context) {
  const Vec2 p = context.input.world_position;
  dragging = true;
  drag.clear_caches();
  Vec2 start = p;
  if (const auto candidate = find_bind_candidate(context.world, p, context.input.zoom, true)) {
    push_anchor_markers(context.interaction, candidate->markers, candidate->highlighted);
    // A candidate may have markers to show but no endpoint to offer; the start then stays at the
    // pointer and is not bound by it.
    if (auto end = candidate->endpoint()) {
      start = candidate->snapped;
      drag.start_binding = std::move(end);
    }
    drag.hovered_target = candidate->target;
  } else {
    context.interaction.clear_preview_items();
  }
  // Both points start out equal, so a release without any move measures a length of zero.
  drag.start_point = drag.end_point = start;
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
  update_preview(context);
  return core::ToolResponse::handled();
}

core::ToolResponse LineTool::hover(core::ToolCallContext& context) {
  const Vec2 p = context.input.world_position;
  auto candidate = find_bind_candidate(context.world, p, context.input.zoom, false);
  // When the search finds nothing, the target hovered last gets a test of its own, and its markers
  // go away only if that fails too.
  if (!candidate && drag.hovered_target) {
    candidate = retest_hovered_target(context.world, *drag.hovered_target, p, context.input.zoom);
  }
  if (candidate) {
    push_anchor_markers(context.interaction, candidate->markers, candidate->highlighted);
    drag.hovered_target = candidate->target;
  } else {
    drag.hovered_target.reset();
    context.interaction.clear_preview_items();
  }
  return core::ToolResponse::handled();
}

core::ToolResponse LineTool::drag_move(core::ToolCallContext& context) {
  const Vec2 p = context.input.world_position;
  // The end is bound anew on each move; without this reset, an end dragged off a target would
  // remain bound to it.
  drag.end_binding.reset();
  // Only an AutoCenter start changes sides as the pointer moves round its target. This must come
  // before the axis snap below, which measures from the start point.
  if (drag.start_binding && drag.start_binding->anchor == line_element::BindingAnchor::AutoCenter) {
    refresh_start_side(context.world, p);
  }
  auto candidate = find_bind_candidate(context.world, p, context.input.zoom, true);
  if (!candidate && drag.hovered_target) {
    candidate = retest_hovered_target(context.world, *drag.hovered_target, p, context.input.zoom);
  }
  Vec2 point = p;
  if (candidate) {
    push_anchor_markers(context.interaction, candidate->markers, candidate->highlighted);
    drag.hovered_target = candidate->target;
    if (auto end = candidate->endpoint()) {
      drag.end_binding = std::move(end);
      point = candidate->snapped;
    }
  } else {
    drag.hovered_target.reset();
    context.interaction.clear_preview_items();
  }
  // A bound end must stay on its anchor, so only a free end is laid on an axis.
  if (!drag.end_binding) {
    const float dx = std::abs(point.x - drag.start_point.x);
    const float dy = std::abs(point.y - drag.start_point.y);
    // Skips ends already level with the start and keeps both divisions below away from zero.
    if (dx >= 1e-4f && dy >= 1e-4f) {
      // From a start at (0, 0), a pointer at (100, 20) has slope 0.2 and is moved to (100, 0),
      // while (100, 30) with slope 0.3 stays put.
      if (dy / dx <= axis_snap_slope) {
        point.y = drag.start_point.y;
      } else if (dx / dy <= axis_snap_slope) {
        point.x = drag.start_point.x;
      }
    }
  }
  drag.end_point = point;
  update_preview(context);
  return core::ToolResponse::handled();
}

// Picks the marker nearest the pointer, preferring those it reaches without crossing the target,
// then moves the start to the middle of that side. The caller must have checked that the start is
// bound. A target without a box or transform leaves the start as it was.
void LineTool::refresh_start_side(const core::WorldContext& world, Vec2 p) {
  line_element::BindingEndpoint& start = *drag.start_binding;
  const auto box = world.get<core::BoundingBox>(start.target);
  if (!box) return;
  const auto transform = target_transform(world, start.target);
  if (!transform) return;
  const auto geometry = world.get<core::Geometry>(start.target);
  const AnchorMarkers markers = anchor_markers(*box, *transform, geometry ? &*geometry : nullptr);
  const core::Rect world_box = core::transformed_aabb(*box, *transform);
  std::size_t winner = 0;
  float best = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const Vec2 m = markers[i].world;
    float cost = (m.x - p.x) * (m.x - p.x) + (m.y - p.y) * (m.y - p.y);
    // Costs are squared distances, so the penalty of 1e8 equals 10,000 units. If every marker is
    // blocked, as may happen with the pointer inside the target, all carry the same penalty and
    // the nearest still wins.
    if (line_element::segment_crosses_rect(m.x, m.y, p.x, p.y, world_box)) cost += 1e8f;
    if (cost < best) {
      best = cost;
      winner = i;
    }
  }
  const BindingSide side = markers[winner].side;
  if (side == start.side) return;
  start.side = side;
  const Vec2 middle = box_side_middle(*box, side);
  drag.start_point = line_element::rect_point_to_world(middle.x, middle.y, *transform);
}

Path LineTool::route_points() const {
  const Vec2 s = drag.start_point;
  const Vec2 e = drag.end_point;
  switch (drag.line_type) {
    case ToolLineType::Straight: return {s, e};
    case ToolLineType::Curve: {
      Path path;
      path.reserve(curve_preview_chords + 1);
      // The control points swap the coordinates of the two ends, so the curve leaves and arrives
      // horizontally. From (0, 0) to (100, 50) they are (100, 0) and (0, 50), and the curve passes
      // (50, 25) halfway. build_spawn_request uses the same formula; change both together or the
      // spawned curve will differ from its preview.
      const Vec2 c1{e.x, s.y};
      const Vec2 c2{s.x, e.y};
      // The inclusive bound makes the last t exactly 1, so the path ends on the end point.
      for (std::size_t i = 0; i <= curve_preview_chords; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(curve_preview_chords);
        path.push_back(core::cubic_bezier_point(s, c1, c2, e, t));
      }
      return path;
    }
    case ToolLineType::ElbowHorizontal:
    case ToolLineType::ElbowVertical: return elbow_default_path(drag);
  }
  return {s, e};
}

void LineTool::update_preview(core::ToolCallContext& context) {
  Path points = route_points();
  if (points.size() < 2) return;
  if (is_elbow(drag.line_type)) {
    points = elbow_preview_path(context.world, drag, points);
    // Kept so that the release spawns the very path last shown instead of routing it again.
    drag.preview_points = points;
  }
  core::PolylinePreview preview;
  preview.points = std::move(points);
  preview.color = color;
  preview.width = thickness;
  preview.closed = false;
  preview.arrow = arrow;
  preview.arrow_style = arrow_style;
  core::set_polyline_preview(context.interaction, std::move(preview));
}

// Uses the end point left by the last press or move; the position of the release itself is not
// read. A drag no longer than min_drag_length spawns nothing but still switches to the selection
// tool.
core::ToolResponse LineTool::release(core::ToolCallContext& context) {
  dragging = false;
  drag.hovered_target.reset();
  context.interaction.clear_preview_items();
  core::clear_polyline_preview(context.interaction);
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
  core::ToolResponse response = core::ToolResponse::handled();
  response.activate_tool = std::string(select_tool);
  if (tool_distance(drag.start_point, drag.end_point) <= min_drag_length) return response;
  response.spawn_requests.push_back(build_spawn_request());
  return response;
}

core::SpawnRequest LineTool::build_spawn_request() const {
  line_element::ConnectorGeometry geometry;
  if (is_elbow(drag.line_type)) {
    core::PolylineGeometry polyline;
    // Falls back to the plain route when no preview path has been stored.
    polyline.points = drag.preview_points ? *drag.preview_points : route_points();
    polyline.color = color;
    polyline.thickness = thickness;
    polyline.pattern = pattern;
    // The narrowing loses nothing, since arrow is at most 3 and arrow_style at most 5 as set by
    // configure.
    polyline.arrow = static_cast<std::uint8_t>(arrow);
    polyline.arrow_style = static_cast<std::uint8_t>(arrow_style);
    polyline.joint = core::LineJoint::Sharp;
    polyline.orthogonal = true;
    geometry = line_element::ConnectorPolyline{std::move(polyline), std::nullopt};
  } else {
    core::LineGeometry line;
    line.start = drag.start_point;
    line.end = drag.end_point;
    // Control points are set for a curve alone; a straight line leaves them untouched.
    if (drag.line_type == ToolLineType::Curve) {
      line.ctrl1 = Vec2{drag.end_point.x, drag.start_point.y};
      line.ctrl2 = Vec2{drag.start_point.x, drag.end_point.y};
    }
    line.color = color;
    line.thickness = thickness;
    line.pattern = pattern;
    line.arrow = arrow;
    line.arrow_style = arrow_style;
    geometry = line_element::ConnectorLine{line, std::nullopt};
  }
  core::SpawnRequest request;
  request.components.push_back(line_element::write_connector_geometry(geometry));
  // The binding record is added only when at least one end is bound, and a free end gets no key in
  // it.
  if (drag.start_binding || drag.end_binding) {
    json binding{{"type", "line.binding"}};
    if (drag.start_binding) binding["start"] = line_element::write_binding_endpoint(*drag.start_binding);
    if (drag.end_binding) binding["end"] = line_element::write_binding_endpoint(*drag.end_binding);
    request.components.push_back(std::move(binding));
  }
  request.select = true;
  request.begin_editing = false;
  // No source: the bound ends name shapes of this board, which the host keeps as they are.
  return request;
}

}  // namespace quillmere::plugins::line
