/*
 * Finds which handle of a connector lies under the pointer, and adjusts the pointer while a handle
 * is dragged. connector_handle_at tests the geometry's handles in the connector's local frame,
 * then the label, and returns the hit in world coordinates. adjust_connector_handle_drag sends
 * inner points to align_point, which lines them up with their neighbours, and ends to
 * snap_connector_end, which searches the connectable elements for a side anchor or outline point.
 * The snap and its marker dots go into the shared InteractionState, where the dots of the previous
 * move are removed first. Pick and snap reaches are divided by the zoom, so they stay the same
 * size on screen.
 */
#include "quillmere/plugins/line_element/geometry/handle_pick.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "geometry/handle_targets.hpp"
#include "geometry/vector_math.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;

// Tangent of 12°: a point this close to a neighbour's horizontal or vertical falls onto it.
constexpr float alignment_slope = 0.21255656f;
// Serves as a length and as a squared length in align_point, where squared it means 0.01 units,
// and as the smallest scale to_candidate_frame divides by.
constexpr float alignment_epsilon = 0.0001f;
// Added on each side of the label in local units; unlike the handle reach it doesn't change with
// the zoom.
constexpr float label_margin = 4.0f;
// Share of the box's shorter side within which two edges count as equally near. A box of 100 by 50
// gives 4 units.
constexpr float corner_share = 0.08f;
// Share of the shape's shorter side that caps how deep inside it the outline still attracts an
// end. A shape of 40 by 100 gives at most 14 units.
constexpr float inside_share = 0.35f;
// Compared with core::preview_tag to find old markers, so it has to stay equal to the tag of
// core::preview::Dot; otherwise stale markers would remain or other previews would be erased.
constexpr std::uint8_t kind_of_dot = 15;

// The floor keeps a zoom of zero or below from dividing by zero or turning a reach negative; it
// limits the enlargement of a reach to 100 times.
float zoom_divisor(float zoom) { return std::max(zoom, 0.01f); }

// The Bézier weights at t = 0.5, that is 1/8, 3/8, 3/8 and 1/8. They add up to 1, so moving the
// four points together moves the middle by the same amount.
Vec2 cubic_middle(Vec2 a, Vec2 k1, Vec2 k2, Vec2 b) { return a * 0.125f + k1 * 0.375f + k2 * 0.375f + b * 0.125f; }

// Point and distance are in the connector's local frame; connector_handle_at maps the point back
// to world.
struct Pick {
  ConnectorHandle handle;
  Vec2 point;
  float distance = 0.0f;
};

// The bend handle yields to both ends even when it is nearer. With a reach of 10 and a line from
// (0, 0) to (12, 0), a pointer at (6, 0) lies on the middle but gets the start, 6 units away.
std::optional<Pick> pick_line(const core::LineGeometry& line, Vec2 p, float reach) {
  const Vec2 middle = line.ctrl1 && line.ctrl2 ? cubic_middle(line.start, *line.ctrl1, *line.ctrl2, line.end)
                                               : (line.start + line.end) * 0.5f;
  // The first within reach wins, so that ends close together still give the start.
  for (const auto& [handle, at] : {std::pair{ConnectorHandle::start(), line.start},
                                   std::pair{ConnectorHandle::end(), line.end}, std::pair{ConnectorHandle::bend(), middle}}) {
    const float d = distance(p, at);
    if (d <= reach) return Pick{handle, at, d};
  }
  return std::nullopt;
}

// Unlike pick_line, the nearest handle wins. The strict comparison keeps the earlier offer on a
// tie, so ends go before inner points and those before segment middles.
std::optional<Pick> pick_polyline(const core::PolylineGeometry& polyline, Vec2 p, float reach) {
  const std::vector<Vec2>& pts = polyline.points;
  const std::size_t n = pts.size();
  if (n == 0) return std::nullopt;
  std::optional<Pick> best;
  const auto offer = [&](ConnectorHandle handle, Vec2 at) {
    const float d = distance(p, at);
    if (d <= reach && (!best || d < best->distance)) best = Pick{handle, at, d};
  };
  offer(ConnectorHandle::start(), pts[0]);
  // A single point is offered as the start only, not as both ends.
  if (n != 1) offer(ConnectorHandle::end(), pts[n - 1]);
  // The inner points of an orthogonal polyline aren't offered; its segments are moved by their
  // middles instead.
  if (!polyline.orthogonal) {
    for (std::size_t i = 1; i + 1 < n; ++i) offer(ConnectorHandle::point(static_cast<std::uint32_t>(i)), pts[i]);
  }
  const auto handles = polyline_handles(polyline);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    Vec2 middle = (pts[i] + pts[i + 1]) * 0.5f;
    // A segment counts as curved only when both of its facing handles exist. They are offsets from
    // their points, hence the additions; otherwise the straight midpoint stands.
    if (handles && i + 1 < handles->size() && (*handles)[i].out && (*handles)[i + 1].in) {
      middle = cubic_middle(pts[i], pts[i] + *(*handles)[i].out, pts[i + 1] + *(*handles)[i + 1].in, pts[i + 1]);
    }
    offer(ConnectorHandle::segment_middle(static_cast<std::uint32_t>(i)), middle);
  }
  return best;
}

// Returns the label's anchor rather than the pointer, so the handle sits at the same place
// wherever the label is hit.
std::optional<Vec2> label_hit(const core::WorldContext& world, core::Entity entity, Vec2 p) {
  const auto gap = world.get<LineGap>(entity);
  if (!gap || gap->label == core::Entity{}) return std::nullopt;
  Vec2 anchor;
  if (const auto line = world.get<core::LineGeometry>(entity)) {
    anchor = line_point_at_position(*line, gap->t);
  } else if (const auto polyline = world.get<core::PolylineGeometry>(entity)) {
    anchor = polyline_point_at_position(*polyline, gap->t);
  } else {
    return std::nullopt;
  }
  // Turning the offset by the negative label angle lets it be compared with the half sizes. At 90
  // degrees an offset of (0, 10) becomes 10 along the label's width and 0 along its height.
  const Vec2 d = p - anchor;
  const float c = std::cos(gap->angle);
  const float s = std::sin(gap->angle);
  const bool hit = std::abs(d.x * c + d.y * s) <= gap->half_width + label_margin &&
                   std::abs(d.y * c - d.x * s) <= gap->half_height + label_margin;
  if (!hit) return std::nullopt;
  return anchor;
}

// ---- End snapping ----

constexpr std::array<BindingSide, 4> sides_in_order{BindingSide::Top, BindingSide::Right, BindingSide::Bottom,
                                                    BindingSide::Left};

// The results follow sides_in_order, in world coordinates. A side takes the point where its
// direction hits the contour; without a polygon or a hit it falls back to the box.
std::array<Vec2, 4> side_anchors(const core::Rect& box, const core::Geometry* geometry,
                                 const core::Transform& transform) {
  std::array<Vec2, 4> anchors{};
  const auto polygon = contour_polygon(geometry);
  for (std::size_t k = 0; k < sides_in_order.size(); ++k) {
    Vec2 local = side_midpoint_fallback(box, sides_in_order[k]);
    if (polygon && !polygon->empty()) {
      if (const auto hit = side_direction_hit(*polygon, sides_in_order[k])) local = *hit;
    }
    anchors[k] = rect_point_to_world(local.x, local.y, transform);
  }
  return anchors;
}

// The board rectangle around the box as rect_point_to_world places it (about the local origin).
core::Rect board_box(const core::BoundingBox& box, const core::Transform& transform) {
  const Vec2 lo = scaled(box.min, transform.scale);
  const Vec2 hi = scaled(box.max, transform.scale);
  // A negative scale swaps the corners, so the smaller and larger values are sorted out again
  // here.
  if (transform.rotation == 0.0f) {
    return {std::min(lo.x, hi.x) + transform.position.x, std::min(lo.y, hi.y) + transform.position.y,
            std::max(lo.x, hi.x) + transform.position.x, std::max(lo.y, hi.y) + transform.position.y};
  }
  // Starts inside out, so the first corner sets all four edges. Both diagonals are needed once
  // rotated: a box from -1 to 1 turned by 45 degrees reaches about 1.414 each way.
  core::Rect out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  for (const Vec2 corner : {lo, hi, Vec2{lo.x, hi.y}, Vec2{hi.x, lo.y}}) {
    const Vec2 p{corner.x * c - corner.y * s + transform.position.x, corner.x * s + corner.y * c + transform.position.y};
    out.min_x = std::min(out.min_x, p.x);
    out.min_y = std::min(out.min_y, p.y);
    out.max_x = std::max(out.max_x, p.x);
    out.max_y = std::max(out.max_y, p.y);
  }
  return out;
}

// Undoes position, rotation and scale in the reverse of the order board_box applies them, with no
// pivot. With position (10, 0), no rotation and scale 2, (14, 6) becomes (2, 3). An axis whose
// scale is almost zero is left undivided.
Vec2 to_candidate_frame(Vec2 p, const core::Transform& transform) {
  Vec2 local = rotated(p - transform.position, -transform.rotation);
  if (std::abs(transform.scale.x) > alignment_epsilon) local.x /= transform.scale.x;
  if (std::abs(transform.scale.y) > alignment_epsilon) local.y /= transform.scale.y;
  return local;
}

// `point` is in the candidate's local frame. The anchor stays FixedSide only for an element
// without geometry, and there `t` is the fraction along the side, counted from its lower
// coordinate.
struct OutlineAnchor {
  Vec2 point;
  BindingAnchor anchor = BindingAnchor::FixedSide;
  BindingSide side = BindingSide::Top;
  float t = 0.0f;
};

// Y grows upwards here, so Top is the larger y.
float side_value(const core::Rect& box, BindingSide side) {
  switch (side) {
    case BindingSide::Top: return box.max_y;
    case BindingSide::Right: return box.max_x;
    case BindingSide::Bottom: return box.min_y;
    case BindingSide::Left: return box.min_x;
  }
  return box.max_y;
}

// Takes the nearest contour point when the geometry provides one. Otherwise it chooses a side of
// the box, projects the pointer onto it and, if there is geometry, moves that point to the
// matching place on the contour.
OutlineAnchor outline_anchor(const core::Rect& box, const core::Geometry* geometry, Vec2 l) {
  if (geometry) {
    if (const auto nearest = contour_nearest_point(*geometry, l)) {
      return OutlineAnchor{nearest->point, BindingAnchor::FixedPoint, nearest->side, nearest->t};
    }
  }
  // The minimum keeps the divisions below finite for a box without width or height.
  const float w = std::max(box.max_x - box.min_x, 0.0001f);
  const float h = std::max(box.max_y - box.min_y, 0.0001f);
  // At equal distances Top wins here and Left wins below.
  const bool bottom = std::abs(l.y - box.min_y) < std::abs(box.max_y - l.y);
  const BindingSide horizontal = bottom ? BindingSide::Bottom : BindingSide::Top;
  const float dy_min = bottom ? std::abs(l.y - box.min_y) : std::abs(box.max_y - l.y);
  const bool left = std::abs(box.max_x - l.x) >= std::abs(l.x - box.min_x);
  const BindingSide vertical = left ? BindingSide::Left : BindingSide::Right;
  const float dx_min = left ? std::abs(l.x - box.min_x) : std::abs(box.max_x - l.x);
  bool take_horizontal = false;
  // In a box from (0, 0) to (100, 50), (96, 47.5) is 4 from Right and 2.5 from Top. The difference
  // of 1.5 is within 4, so the half sizes decide: 22.5 / 25 = 0.90 against 46 / 50 = 0.92 picks
  // Right, though Top is nearer.
  if (std::abs(dy_min - dx_min) > corner_share * std::min(w, h)) {
    take_horizontal = dx_min > dy_min;
  } else {
    // Near a corner the nearer edge flips at every pixel; the offset from the centre, measured in each
    // axis's half size, decides more steadily.
    const Vec2 c{(box.min_x + box.max_x) * 0.5f, (box.min_y + box.max_y) * 0.5f};
    take_horizontal = std::abs(l.y - c.y) / (h * 0.5f) >= std::abs(l.x - c.x) / (w * 0.5f);
  }
  OutlineAnchor out;
  if (take_horizontal) {
    out.side = horizontal;
    out.point = {std::clamp(l.x, box.min_x, box.max_x), side_value(box, horizontal)};
    out.t = std::clamp((out.point.x - box.min_x) / w, 0.0f, 1.0f);
  } else {
    out.side = vertical;
    out.point = {side_value(box, vertical), std::clamp(l.y, box.min_y, box.max_y)};
    out.t = std::clamp((out.point.y - box.min_y) / h, 0.0f, 1.0f);
  }
  if (geometry) {
    // If the contour has no point for this side, the box point stays, still marked FixedPoint.
    if (const auto on_outline = contour_side_point(*geometry, out.side, out.t)) out.point = *on_outline;
    out.anchor = BindingAnchor::FixedPoint;
  }
  return out;
}

std::vector<core::preview::Dot> marker_dots(const std::array<Vec2, 4>& anchors, std::optional<BindingSide> lit) {
  std::vector<core::preview::Dot> dots;
  dots.reserve(anchors.size());
  for (std::size_t k = 0; k < anchors.size(); ++k) {
    const bool highlighted = lit && *lit == sides_in_order[k];
    dots.push_back(core::preview::Dot{snap_marker_radius, snap_marker_border, {anchors[k].x, anchors[k].y},
                                      highlighted ? snap_marker_blue : snap_marker_white, snap_marker_blue});
  }
  return dots;
}

// Compares in world coordinates, because the pointer arrives in them. The point comes back
// unchanged when the entity lacks a transform, box or polyline, when the index is out of range, or
// when no neighbour is close to level or upright with it.
Vec2 align_point(std::uint32_t index, Vec2 p, const core::WorldContext& world, core::Entity entity) {
  const auto transform = core::resolve_world_transform(world, entity);
  const auto box = world.get<core::BoundingBox>(entity);
  const auto polyline = world.get<core::PolylineGeometry>(entity);
  if (!transform || !box || !polyline || index >= polyline->points.size()) return p;
  const std::vector<Vec2>& pts = polyline->points;
  const Vec2 pivot = transform_pivot(world, entity, rect_of(*box));
  std::optional<Vec2> prev;
  std::optional<Vec2> next;
  if (index > 0) prev = apply_transform_to_point(pts[index - 1], pivot, *transform);
  if (index + 1 < pts.size()) next = apply_transform_to_point(pts[index + 1], pivot, *transform);
  // With a neighbour at (0, 0), a pointer at (100, 20) has a slope of 0.20 and counts as level,
  // while (100, 22) doesn't. The test on `dx` avoids dividing by zero.
  const auto horizontal = [&](Vec2 n) {
    const float dx = std::abs(p.x - n.x);
    const float dy = std::abs(p.y - n.y);
    return dy <= alignment_epsilon || (dx > alignment_epsilon && dy / dx <= alignment_slope);
  };
  const auto vertical = [&](Vec2 n) {
    const float dx = std::abs(p.x - n.x);
    const float dy = std::abs(p.y - n.y);
    return dx <= alignment_epsilon || (dy > alignment_epsilon && dx / dy <= alignment_slope);
  };
  std::optional<Vec2> best;
  float best_d = 0.0f;
  const auto offer = [&](Vec2 candidate) {
    const float d = length_squared(candidate - p);
    if (!best || d <= alignment_epsilon || best_d > d) {
      best = candidate;
      best_d = d;
    }
  };
  const bool h_prev = prev && horizontal(*prev);
  const bool v_prev = prev && vertical(*prev);
  const bool h_next = next && horizontal(*next);
  const bool v_next = next && vertical(*next);
  if (h_prev) offer({p.x, prev->y});
  if (v_prev) offer({prev->x, p.y});
  if (h_next) offer({p.x, next->y});
  if (v_next) offer({next->x, p.y});
  if (v_prev && h_next) offer({prev->x, next->y});
  if (h_prev && v_next) offer({next->x, prev->y});
  return best.value_or(p);
}

}  // namespace

std::optional<core::ElementHandle> connector_handle_at(Vec2 point, const core::Transform& transform,
                                                       const core::BoundingBox& bounds,
                                                       const core::WorldContext& world, core::Entity entity,
                                                       float zoom) {
  if (refuses_handle_editing(world, entity)) return std::nullopt;
  const Vec2 pivot = transform_pivot(world, entity, rect_of(bounds));
  const Vec2 p = world_to_local_point(point, pivot, transform);
  // `p` is local, so this reach is measured in local units. Zooming in to 2 halves it.
  const float reach = handle_pick_reach / zoom_divisor(zoom);
  std::optional<Pick> pick;
  if (const auto line = world.get<core::LineGeometry>(entity)) {
    pick = pick_line(*line, p, reach);
  } else if (const auto polyline = world.get<core::PolylineGeometry>(entity)) {
    pick = pick_polyline(*polyline, p, reach);
  } else {
    return std::nullopt;
  }
  // Geometry handles come before the label, so one that lies under the label can still be grabbed.
  if (pick) {
    return core::ElementHandle{apply_transform_to_point(pick->point, pivot, transform), encode_handle_id(pick->handle),
                               geometry_handle_flags};
  }
  if (const auto anchor = label_hit(world, entity, p)) {
    return core::ElementHandle{apply_transform_to_point(*anchor, pivot, transform),
                               encode_handle_id(ConnectorHandle::label()), label_handle_flags};
  }
  return std::nullopt;
}

namespace {

// How far, in board units at the zoom, an end snaps to a side anchor or the outline, and shows markers.
struct EndSnapReach {
  // The zoom after its floor, kept because snap_offers scales the inside reach itself.
  float z;
  float anchor;
  float outline;
  // Also widens the box test in snap_connector_end, so it must not be smaller than the other two
  // reaches, or elements an end could snap to would be skipped.
  float marker;
};

// The best snap so far over the candidates, and the distance of the markers shown.
struct EndSnapSearch {
  EndSnap out;
  // Empty until something snaps, which is how snap_connector_end tells a snap from markers alone.
  std::optional<float> snap_distance;
  std::optional<float> marker_distance;
};

// The candidates inside a parent, placed through it.
core::EntitySet parented_connectables(const core::WorldContext& world) {
  core::EntitySet parented;
  for (auto [candidate, connectable, parent] : world.query<const core::Connectable, const core::Parent>()) {
    (void)connectable, (void)parent;
    parented.insert(candidate);
  }
  return parented;
}

// Inside the element the end snaps to an anchor unless the outline is near (within a share of the shape's
// size); outside, to an anchor within reach, else to the outline within its reach while markers show.
std::pair<bool, bool> snap_offers(bool inside, float d_anchor, float d_outline, Vec2 size, const EndSnapReach& reach) {
  // The pair reads anchor, outline, and at most one of the two is true. The floor of 1 unit keeps
  // the threshold above zero for a shape with no width or height.
  if (inside) {
    const float threshold =
        std::min(inside_outline_snap_reach / reach.z, inside_share * std::max(std::min(size.x, size.y), 1.0f));
    if (d_outline >= threshold || d_anchor <= reach.anchor) return {true, false};
    return {false, true};
  }
  // Outside, an anchor within reach wins even when the outline is nearer.
  if (d_anchor <= reach.anchor) return {true, false};
  if (!(d_anchor > reach.marker && d_outline > reach.marker)) return {false, d_outline <= reach.outline};
  return {false, false};
}

// One connectable candidate, placed by `transform`: its markers when the pointer is near enough, and its
// nearest side anchor or outline point when it beats the best snap so far.
void consider_snap_candidate(EndSnapSearch& search, core::Entity candidate, const core::BoundingBox& bounds,
                             const core::Geometry* geometry, const core::Transform& transform, Vec2 pointer,
                             const EndSnapReach& reach) {
  // Writes to the shared search, so the outcome depends on the candidates already seen.
  EndSnap& out = search.out;
  const core::Rect box = rect_of(bounds);
  const std::array<Vec2, 4> anchors = side_anchors(box, geometry, transform);
  float d_anchor = distance(pointer, anchors[0]);
  BindingSide anchor_side = sides_in_order[0];
  for (std::size_t k = 1; k < anchors.size(); ++k) {
    const float d = distance(pointer, anchors[k]);
    if (d < d_anchor) {
      d_anchor = d;
      anchor_side = sides_in_order[k];
    }
  }
  // Contour and box are stored in the candidate's own frame, but the distances compared between
  // candidates are taken in world units, so their scales don't distort the choice.
  const Vec2 l = to_candidate_frame(pointer, transform);
  const bool inside = geometry ? contour_contains_point(*geometry, l)
                               : box.min_x <= l.x && l.x <= box.max_x && box.min_y <= l.y && l.y <= box.max_y;
  const OutlineAnchor outline = outline_anchor(box, geometry, l);
  const Vec2 outline_world = rect_point_to_world(outline.point.x, outline.point.y, transform);
  const float d_outline = distance(pointer, outline_world);
  const float m = std::isnan(d_outline) ? d_anchor : std::min(d_anchor, d_outline);
  // Markers are ranked by their own distance, so unlit ones can show near an element the end
  // doesn't snap to.
  if (m <= reach.marker && (!search.marker_distance || m < *search.marker_distance)) {
    out.markers = marker_dots(anchors, std::nullopt);
    search.marker_distance = m;
  }
  const Vec2 size = geometry ? shape_size(*geometry) : Vec2{box.max_x - box.min_x, box.max_y - box.min_y};
  const auto [offer_anchor, offer_outline] = snap_offers(inside, d_anchor, d_outline, size, reach);
  // The strict comparison keeps the earlier candidate when two are equally near.
  if (offer_anchor && (!search.snap_distance || *search.snap_distance > d_anchor)) {
    out.snap.target = candidate;
    out.snap.anchor = static_cast<std::uint8_t>(BindingAnchor::AutoCenter);
    out.snap.side = anchor_side;
    out.snap.t = 0.0f;
    out.snap.local_y = 0.0f;
    // Indexing by the enum value works only while BindingSide counts Top, Right, Bottom, Left from
    // 0, the order of sides_in_order.
    out.point = anchors[static_cast<std::size_t>(anchor_side)];
    search.snap_distance = d_anchor;
    out.markers = marker_dots(anchors, anchor_side);
    search.marker_distance = d_anchor;
  } else if (offer_outline && (!search.snap_distance || *search.snap_distance > d_outline)) {
    out.snap.target = candidate;
    out.snap.anchor = static_cast<std::uint8_t>(outline.anchor);
    out.snap.side = outline.side;
    // For a FixedPoint, `t` and `local_y` hold the local x and y of the point; for a FixedSide,
    // `t` is the fraction along the side. A point at (25, 50) is stored as 25 and 50, a quarter of
    // the way along a side as 0.25 and 0.
    if (outline.anchor == BindingAnchor::FixedPoint) {
      out.snap.t = outline.point.x;
      out.snap.local_y = outline.point.y;
    } else {
      out.snap.t = outline.t;
      out.snap.local_y = 0.0f;
    }
    out.point = outline_world;
    search.snap_distance = d_outline;
    out.markers = marker_dots(anchors, std::nullopt);
    search.marker_distance = d_outline;
  }
}

}  // namespace

EndSnap snap_connector_end(const core::WorldContext& world, core::Entity connector, Vec2 pointer, float zoom) {
  const float z = zoom_divisor(zoom);
  const EndSnapReach reach{z, side_anchor_snap_reach / z, outline_snap_reach / z, snap_marker_reach / z};
  EndSnapSearch search;
  // With no snap the end simply stays at the pointer.
  search.out.point = pointer;
  // A candidate inside a parent is placed through it; the others stand where their own Transform puts them,
  // which spares the walk up the parents for nearly every candidate.
  const core::EntitySet parented = parented_connectables(world);
  // Without a Transform an entity has no world transform either, so the query may ask for one.
  for (auto [candidate, connectable, bounds, own] :
       world.query<const core::Connectable, const core::BoundingBox, const core::Transform>()) {
    (void)connectable;
    // Keeps a connector that is itself connectable from snapping to its own box.
    if (candidate == connector) continue;
    std::optional<core::Transform> transform;
    if (!parented.empty() && parented.contains(candidate)) {
      transform = core::resolve_world_transform(world, candidate);
      if (!transform) continue;
    } else {
      transform = own;
    }
    // Every anchor and outline point lies in the element's board box, so a pointer farther than the
    // marker reach from that box can neither snap nor show markers here.
    const core::Rect shown = board_box(bounds, *transform);
    // Written as a negated "inside" test, so a coordinate that is not a number fails it and the
    // candidate is skipped.
    if (!(pointer.x >= shown.min_x - reach.marker && pointer.x <= shown.max_x + reach.marker &&
          pointer.y >= shown.min_y - reach.marker && pointer.y <= shown.max_y + reach.marker)) {
      continue;
    }
    const auto geometry_ref = world.get<core::Geometry>(candidate);
    // A null geometry makes the candidate count as its plain box.
    consider_snap_candidate(search, candidate, bounds, geometry_ref ? &*geometry_ref : nullptr, *transform, pointer,
                            reach);
  }
  if (!search.snap_distance) search.out.snap = LineSnap{};
  return search.out;
}

Vec2 adjust_connector_handle_drag(std::uint32_t handle_id, Vec2 point, const core::WorldContext& world,
                                  core::Entity entity, core::InteractionState& interaction, float zoom) {
  // The early returns come before the interaction is touched, so a refused entity or another
  // handle kind leaves existing markers and the recorded snap alone.
  if (refuses_handle_editing(world, entity)) return point;
  const ConnectorHandle handle = decode_handle_id(handle_id);
  const bool end = handle.kind == ConnectorHandleKind::Start || handle.kind == ConnectorHandleKind::End;
  if (!end && handle.kind != ConnectorHandleKind::Point) return point;
  // Only the markers of an earlier move go; other previews keep their order.
  std::erase_if(interaction.preview_items,
                [](const core::PreviewItem& item) { return core::preview_tag(item) == kind_of_dot; });
  // Inner points are aligned but don't bind to elements, so no snap is recorded for them.
  if (!end) return align_point(handle.index, point, world, entity);

  EndSnap snapped = snap_connector_end(world, entity, point, zoom);
  if (!snapped.markers.empty()) {
    for (const core::preview::Dot& dot : snapped.markers) interaction.preview_items.emplace_back(dot);
    interaction.needs_redraw = true;
  }
  // The record is passed on even when nothing snapped, carrying a default LineSnap. The search
  // doesn't fill in the connector and the handle, so they are added here, the handle in its
  // encoded form.
  LineSnap record = snapped.snap;
  record.connector = entity;
  record.handle = handle_id;
  set_line_snap_state(interaction, record);
  return snapped.point;
}

}  // namespace quillmere::plugins::line_element
