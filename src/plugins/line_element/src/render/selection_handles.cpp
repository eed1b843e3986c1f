// The lone selected connector's outline and handle dots, drawn over the board, and its own draw item.

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "geometry/vector_math.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/plugins/line_element/geometry/bound_ends.hpp"
#include "quillmere/plugins/line_element/render/connector_prepare.hpp"
#include "quillmere/plugins/line_element/render/connector_rebuild.hpp"
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/renderer/tools/select_state.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;

// Outline color, also used as the point dots' border and the segment dots' fill.
constexpr utils::Color selection_blue{0.05f, 0.6f, 1.0f, 1.0f};
constexpr float point_handle_radius = 8.0f;
constexpr float point_handle_border = 2.0f;
constexpr float segment_handle_radius = 6.0f;
// This cap and the share below equal the radius 8 and the factor 0.4 that rounded_branch and
// corner_cut in stroke_segments.cpp work with. Changing one side only shifts the dots against the
// drawn arcs.
constexpr float corner_radius_cap = 8.0f;
constexpr float corner_radius_share = 0.4f;
constexpr std::int32_t overlay_z_value = -15;

// Handle centers in world space. The points become white dots with a blue border, the segments
// become smaller solid blue dots.
struct HandleSet {
  std::vector<Vec2> points;
  std::vector<Vec2> segments;
};

std::array<float, 4> handle_rgba(const utils::Color& c) { return {c.r, c.g, c.b, c.a}; }

HandleInstance point_handle(Vec2 at) {
  HandleInstance h;
  h.center = {at.x, at.y};
  h.radius = point_handle_radius;
  h.fill_color = {1.0f, 1.0f, 1.0f, 1.0f};
  h.border_color = handle_rgba(selection_blue);
  h.border_width = point_handle_border;
  return h;
}

HandleInstance segment_handle(Vec2 at) {
  HandleInstance h;
  h.center = {at.x, at.y};
  h.radius = segment_handle_radius;
  h.fill_color = handle_rgba(selection_blue);
  h.border_color = handle_rgba(selection_blue);
  h.border_width = 0.0f;
  return h;
}

// The cubic at t = 0.5, where the Bernstein weights are 1/8, 3/8, 3/8 and 1/8. With a = (0,0), k1
// = (0,8), k2 = (8,8) and b = (8,0) the result is (4,6).
Vec2 handle_cubic_middle(Vec2 a, Vec2 k1, Vec2 k2, Vec2 b) {
  return a * 0.125f + k1 * 0.375f + k2 * 0.375f + b * 0.125f;
}

// One step above the entity's local z, where a missing LocalZ counts as 0 and gives 1. The largest
// value is returned as it is, because adding 1 would wrap it to 0 and send the item to the bottom.
std::uint32_t own_item_sub_order(const core::WorldContext& world, core::Entity entity) {
  const auto local_z = world.get<core::LocalZ>(entity);
  if (!local_z) return 1;
  const auto value = static_cast<std::uint32_t>(local_z->value);
  return value == std::numeric_limits<std::uint32_t>::max() ? value : value + 1;
}

// The handle drag in progress if it belongs to this entity, else null, so a drag on another
// connector never moves these handles. The pointer is borrowed from the interaction state.
const renderer::HandleEditPreview* preview_of(const core::InteractionState& interaction, core::Entity entity) {
  const renderer::HandleEditPreview* preview = renderer::handle_edit_preview(interaction);
  return preview && preview->entity == entity ? preview : nullptr;
}

// A line's handles; its outline or ghosts go into the store.
HandleSet line_handles(const core::WorldContext& world, core::InteractionState& interaction, core::Entity entity,
                       const core::LineGeometry& line, const std::optional<core::Transform>& transform, Vec2 pivot,
                       ConnectorGpuStore& store) {
  // Work in world space from here on: the preview position is compared with these points directly,
  // and the outline is pushed without a further transform.
  Vec2 a = apply_optional_transform(transform, pivot, line.start);
  Vec2 b = apply_optional_transform(transform, pivot, line.end);
  std::optional<Vec2> k1;
  std::optional<Vec2> k2;
  if (line.ctrl1) k1 = apply_optional_transform(transform, pivot, *line.ctrl1);
  if (line.ctrl2) k2 = apply_optional_transform(transform, pivot, *line.ctrl2);
  if (const auto binding = world.get<LineBinding>(entity)) {
    const auto bound = [&](const std::optional<BindingEndpoint>& end) -> std::optional<Vec2> {
      if (!end) return std::nullopt;
      return bound_end_world_point(world, interaction, *end);
    };
    // Each end picks its side by looking toward the opposite end: that end's bound point if there
    // is one, else its stored position. Both hints are taken before a or b changes, so placing the
    // start can't influence the end.
    const Vec2 start_hint = bound(binding->end).value_or(b);
    const Vec2 end_hint = bound(binding->start).value_or(a);
    const AutoSidePlacement start = choose_auto_side(binding->start, world, interaction, start_hint.x, start_hint.y);
    const AutoSidePlacement end = choose_auto_side(binding->end, world, interaction, end_hint.x, end_hint.y);
    // An end without a chosen side keeps the position from its own geometry.
    if (start.side != no_side) a = {start.x, start.y};
    if (end.side != no_side) b = {end.x, end.y};
  }
  // The outline is half as thick as the connector it traces.
  const float half = line.thickness * 0.5f;
  // The dragged handle overrides geometry and bindings alike, so this has to come after both.
  if (const auto* preview = preview_of(interaction, entity)) {
    const Vec2 p = preview->position;
    switch (decode_handle_id(preview->handle_id).kind) {
      case ConnectorHandleKind::Start: a = p; break;
      case ConnectorHandleKind::End: b = p; break;
      case ConnectorHandleKind::Bend:
        if (k1 && k2) {
          // Moving both control points by delta moves the curve's middle by only 0.375 + 0.375 =
          // 0.75 of it, hence the division. A pointer 3 units from the middle shifts both controls
          // by 4, and 4 * 0.75 = 3 brings the middle under the pointer.
          const Vec2 delta = (p - handle_cubic_middle(a, *k1, *k2, b)) * (1.0f / 0.75f);
          k1 = *k1 + delta;
          k2 = *k2 + delta;
          break;
        }
        // A straight line bent at its middle shows the two legs it would become, and no outline.
        store.push_segment(straight_segment(a, p, selection_blue, half));
        store.push_segment(straight_segment(p, b, selection_blue, half));
        return HandleSet{{a, b}, {p}};
      default: break;
    }
  }
  if (k1 && k2) {
    StrokeSegment outline;
    outline.id = next_stroke_id();
    outline.p0 = a;
    outline.c1 = *k1;
    outline.c2 = *k2;
    outline.p3 = b;
    outline.color = selection_blue;
    outline.thickness = half;
    outline.dirty = true;
    outline.kind = SegmentKind::Curved;
    store.push_segment(std::move(outline));
  } else {
    store.push_segment(straight_segment(a, b, selection_blue, half));
  }
  // Taken after the preview was applied, so a dragged bend handle lands on the pointer.
  const Vec2 middle = k1 && k2 ? handle_cubic_middle(a, *k1, *k2, b) : (a + b) * 0.5f;
  return HandleSet{{a, b}, {middle}};
}

// Works on the points as the current edit leaves them: pushes their outline, places the dots, then
// moves the dragged dot to the pointer. The edited points are still local, so each use below
// applies the transform itself.
HandleSet polyline_handle_set(const core::WorldContext& world, core::InteractionState& interaction, core::Entity entity,
                              const core::PolylineGeometry& geometry, const std::optional<core::Transform>& transform,
                              Vec2 pivot, ConnectorGpuStore& store) {
  const EditedPolyline edited =
      edited_polyline_for_handles(world, &interaction, ConnectorRebuildInput{entity, nullptr, &geometry, transform, pivot},
                                  store);
  const std::vector<Vec2>& pts = edited.points;
  const std::size_t n = pts.size();

  // Copying the geometry keeps the joint style, so the outline takes the same corners as the
  // connector. Pattern and arrows are reset because the outline is a plain stroke.
  core::PolylineGeometry outline = geometry;
  outline.points = pts;
  outline.handles = edited.handles;
  outline.color = selection_blue;
  outline.thickness = geometry.thickness * 0.5f;
  outline.pattern = core::PolylineGeometry::solid;
  outline.arrow = 0;
  outline.dash_spacing = 0.0f;
  (void)build_polyline_segments(store, polyline_to_world(outline, transform, pivot));

  std::vector<Vec2> w;
  w.reserve(n);
  for (const Vec2 p : pts) w.push_back(apply_optional_transform(transform, pivot, p));
  const bool has_handles = edited.handles.has_value();
  // Only inner points move, so the end dots stay on the true ends. Curves with handles pass
  // through their points and need no shift.
  if (geometry.joint == core::LineJoint::Rounded && !geometry.orthogonal && n > 2 && !has_handles) {
    // Each dot sits on its rounded corner, which starts from the corner before it as already rounded.
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const Vec2 in = w[i] - w[i - 1];
      const Vec2 out = w[i + 1] - w[i];
      const Vec2 d1 = normalized_or_zero(in);
      const Vec2 d2 = normalized_or_zero(out);
      // A short leg limits the cut: a leg of 10 gives 4, while legs of 20 or more give the cap of
      // 8.
      const float r1 = std::min(corner_radius_share * length(in), corner_radius_cap);
      const float r2 = std::min(corner_radius_share * length(out), corner_radius_cap);
      // The middle of the quadratic from the incoming cut to the outgoing cut with the corner as
      // control point, (A + 2C + B) / 4. A corner at (100,0) between legs of 100 along +x and then
      // +y has cuts (92,0) and (100,8), so its dot sits at (98,2).
      w[i] = (w[i] * 2.0f + (w[i] + d2 * r2) + (w[i] - d1 * r1)) * 0.25f;
    }
  }

  HandleSet set;
  // An orthogonal polyline shows point dots at its two ends only, so set.points no longer runs
  // parallel to pts.
  if (geometry.orthogonal) {
    if (n > 0) set.points.push_back(w.front());
    if (n > 1) set.points.push_back(w.back());
  } else {
    set.points = w;
  }
  const auto binding = world.get<LineBinding>(entity);
  const bool start_bound = binding && binding->start;
  const bool end_bound = binding && binding->end;
  // Maps each kept segment dot back to its polyline segment, since skipped segments shift the
  // positions. With four points and a bound start, segments 1 and 2 remain, and segment 2 is found
  // at set.segments[1].
  std::vector<std::size_t> segment_index;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // The segment touching a bound end gets no dot. With two points a single bound end is enough
    // to remove the only one.
    if (i == 0 && start_bound) continue;
    if (i + 2 == n && end_bound) continue;
    Vec2 middle = (pts[i] + pts[i + 1]) * 0.5f;
    // Handles are offsets from their points. The curve's middle needs both the outgoing and the
    // incoming one; otherwise the chord's middle stands.
    if (edited.handles && i + 1 < edited.handles->size() && (*edited.handles)[i].out && (*edited.handles)[i + 1].in) {
      const auto& h = *edited.handles;
      middle = handle_cubic_middle(pts[i], pts[i] + *h[i].out, pts[i + 1] + *h[i + 1].in, pts[i + 1]);
    }
    set.segments.push_back(apply_optional_transform(transform, pivot, middle));
    segment_index.push_back(i);
  }

  if (edited.preview) {
    if (const auto* preview = preview_of(interaction, entity)) {
      const Vec2 p = preview->position;
      const std::size_t points = set.points.size();
      const std::size_t i = edited.preview->index;
      switch (edited.preview->kind) {
        case ConnectorHandleKind::Start:
          if (points > 0) set.points.front() = p;
          break;
        case ConnectorHandleKind::End:
          if (points > 0) set.points.back() = p;
          break;
        case ConnectorHandleKind::Point:
          if (!geometry.orthogonal) {
            if (i < points) set.points[i] = p;
          } else if (points > 0 && i == 0) {
            set.points.front() = p;
          } else if (points > 0 && i + 1 == points) {
            set.points.back() = p;
          }
          break;
        case ConnectorHandleKind::SegmentMiddle:
          if (!geometry.orthogonal) {
            // Dragging the middle of a free segment inserts a new point, and it is that point's
            // dot which follows the pointer.
            if (edited.inserted && *edited.inserted < points) set.points[*edited.inserted] = p;
          } else if (const auto found = std::ranges::find(segment_index, i); found != segment_index.end()) {
            // An orthogonal segment moves as a whole, so its own dot follows. A segment skipped
            // above isn't in the index and nothing moves.
            set.segments[static_cast<std::size_t>(found - segment_index.begin())] = p;
          }
          break;
        default: break;
      }
    }
  }
  return set;
}

}  // namespace

// Adds up to two draw items: the overlay with outline and dots, and the connector's own item if
// the list lacks one. It has to run after the regular items of the frame are in the list, or the
// connector would be added twice.
void LineElementRenderer::prepare_selection_handles(const core::WorldContext& world,
                                                    core::InteractionState& interaction, core::Entity entity,
                                                    std::vector<renderer::DrawItem>& out) {
  const auto line = world.get<core::LineGeometry>(entity);
  const auto polyline = world.get<core::PolylineGeometry>(entity);
  if (!line && !polyline) return;
  const auto box = world.get<core::BoundingBox>(entity);

  if (overlay_store) {
    // The transform that takes the interaction into account comes first, and the entity's own
    // component is the fallback.
    std::optional<core::Transform> transform = connector_world_transform(world, &interaction, entity);
    if (!transform) {
      if (const auto own = world.get<core::Transform>(entity)) transform = *own;
    }
    // Without a parent the pivot is the center of the box, or of the geometry when there is no
    // box. A child connector keeps the default pivot.
    Vec2 pivot;
    if (!world.world.has<core::Parent>(entity)) {
      if (box) {
        pivot = (box->min + box->max) * 0.5f;
      } else if (line) {
        pivot = (line->start + line->end) * 0.5f;
      } else {
        const core::Rect r = polyline_bounds(*polyline);
        pivot = {(r.min_x + r.max_x) * 0.5f, (r.min_y + r.max_y) * 0.5f};
      }
    }
    // An entity with both geometries is treated as a line.
    const HandleSet set = line ? line_handles(world, interaction, entity, *line, transform, pivot, *overlay_store)
                               : polyline_handle_set(world, interaction, entity, *polyline, transform, pivot,
                                                     *overlay_store);
    for (const Vec2 p : set.points) handle_instances.push_back(point_handle(p));
    for (const Vec2 p : set.segments) handle_instances.push_back(segment_handle(p));

    renderer::DrawItem overlay;
    overlay.entity = entity;
    overlay.renderer = renderer_name;
    if (box) overlay.bounds = {box->min.x, box->min.y, box->max.x, box->max.y};
    overlay.z_value = overlay_z_value;
    overlay.layer = 2;
    out.push_back(overlay);
    overlay_flag = true;
  }

  // Culled or unvisited this frame, the selected connector is still drawn with its handles.
  if (!segment_ids_by_entity.contains(entity)) return;
  // The overlay item added above carries the same entity, so layer 2 is left out of the search;
  // counting it would hide a culled connector.
  const bool drawn = std::ranges::any_of(
      out, [&](const renderer::DrawItem& item) { return item.entity == entity && item.layer != 2; });
  if (drawn) return;
  const core::BoundingBox local = box ? *box : core::BoundingBox{};
  core::Rect bounds{local.min.x, local.min.y, local.max.x, local.max.y};
  // Bounds follow the transform currently shown, then the entity's own, and stay local when it has
  // neither.
  if (auto shown = core::world_transform(interaction, world, entity)) {
    bounds = core::transformed_aabb(local, *shown);
  } else if (const auto own = world.get<core::Transform>(entity)) {
    bounds = core::transformed_aabb(local, *own);
  }
  renderer::DrawItem item;
  item.entity = entity;
  item.renderer = renderer_name;
  item.bounds = {bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y};
  item.sub_order = own_item_sub_order(world, entity);
  item.layer = 1;
  out.push_back(item);
}

}  // namespace quillmere::plugins::line_element
