/*
 * Decides which element a connector end attaches to near a given point, and in what way.
 * find_bind_candidate scans the connectable elements and retest_hovered_target checks one known
 * element; both leave the decision to evaluate_target, which weighs the four anchors against the
 * nearest outline point and picks a BindKind. The candidate becomes a storable binding through
 * endpoint(), and push_anchor_markers can draw its markers. Reaches are divided by the zoom, so
 * they keep their size on screen.
 */
#include "quillmere/plugins/line/tool/end_binding.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/end_geometry.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"

namespace quillmere::plugins::line {

using core::Vec2;

namespace {

float distance_between(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Reach {
  float skip;  // beyond this from anchors and outline, and outside, the element is passed over
  float free;  // outside and farther than this from the outline, the end stays unbound
};

// A candidate with its rank: the lowest cost wins in find_bind_candidate.
struct Scored {
  BindCandidate candidate;
  float cost;
};

// Judges a single element. When skipped comes back true, only the target and markers are filled in
// and the result must not be used.
Scored evaluate_target(core::Entity entity, const core::BoundingBox& box, const core::Transform& transform,
                       const core::Geometry* geometry, Vec2 p, float z, Reach reach, bool& skipped) {
  skipped = false;
  Scored scored{};
  BindCandidate& c = scored.candidate;
  c.target = entity;
  c.markers = anchor_markers(box, transform, geometry);
  std::size_t nearest = 0;
  float d_anchor = distance_between(c.markers[0].world, p);
  for (std::size_t i = 1; i < c.markers.size(); ++i) {
    const float d = distance_between(c.markers[i].world, p);
    if (d < d_anchor) {
      d_anchor = d;
      nearest = i;
    }
  }
  const Vec2 local = world_to_local(p, transform);
  const bool inside = geometry != nullptr ? line_element::contour_contains_point(*geometry, local)
                                          : local.x >= box.min.x && local.x <= box.max.x && local.y >= box.min.y &&
                                                local.y <= box.max.y;
  const OutlinePoint edge = nearest_outline_point(box, transform, geometry, local, p);
  // All three conditions must hold. A point deep inside a large shape can be far from both anchors
  // and outline and still belongs to it.
  if (d_anchor > reach.skip && !inside && edge.distance > reach.skip) {
    skipped = true;
    return scored;
  }
  const float anchor_reach = 14.0f / z;
  const float snap = edge_snap_radius(box, geometry, 44.0f / z);

  const auto auto_center = [&] {
    c.kind = BindKind::AutoCenter;
    c.side = c.markers[nearest].side;
    c.snapped = c.markers[nearest].world;
    c.highlighted = c.side;
  };
  const auto edge_binding = [&] {
    if (geometry != nullptr) {
      // A FixedPoint keeps the local position itself, with x in t and y in local_y. An element
      // without geometry keeps a share along its side instead. bound_end_point in elbow_route.cpp
      // reads both forms back the same way.
      c.kind = BindKind::FixedPoint;
      c.t = edge.local.x;
      c.local_y = edge.local.y;
    } else {
      c.kind = BindKind::FixedSide;
      c.t = edge.t;
    }
    c.side = edge.side;
    c.snapped = edge.world;
    c.highlighted.reset();
  };

  if (inside) {
    // Outside costs are distances and so at least 0; -1 ranks any element containing the point
    // ahead of those merely near it.
    scored.cost = -1.0f;
    // Inside, the outline wins only close to it and away from an anchor. Deeper in, the end goes
    // to the nearest anchor, however far that is.
    if (d_anchor > anchor_reach && edge.distance < snap) {
      edge_binding();
    } else {
      auto_center();
    }
    return scored;
  }
  scored.cost = edge.distance;
  if (d_anchor <= anchor_reach) {
    auto_center();
  } else if (edge.distance > reach.free) {
    // A free candidate still names its element, so markers can be shown, but the end stays at p
    // and no marker is highlighted.
    c.kind = BindKind::Free;
    c.side = edge.side;
    c.snapped = p;
  } else {
    edge_binding();
  }
  return scored;
}

// The transform a target is placed with: through its parents when it has one, else its own.
core::Transform placed_transform(const core::WorldContext& world, core::Entity entity, const core::Transform& own) {
  if (!world.world.has<core::Parent>(entity)) return own;
  return core::resolve_world_transform(world, entity).value_or(own);
}

}  // namespace

// Gives none for a free candidate. For AutoCenter, t and local_y are left at their defaults
// because that anchor is found from the side.
std::optional<line_element::BindingEndpoint> BindCandidate::endpoint() const {
  line_element::BindingEndpoint end;
  end.target = target;
  end.side = side;
  switch (kind) {
    case BindKind::AutoCenter: end.anchor = line_element::BindingAnchor::AutoCenter; break;
    case BindKind::FixedSide:
      end.anchor = line_element::BindingAnchor::FixedSide;
      end.t = t;
      break;
    case BindKind::FixedPoint:
      end.anchor = line_element::BindingAnchor::FixedPoint;
      end.t = t;
      end.local_y = local_y;
      break;
    case BindKind::Free: return std::nullopt;
  }
  return end;
}

// The lower limit prevents a division by zero in the reaches and bounds them: 60 / z is at most
// 6000.
float tolerance_zoom(float zoom) { return std::max(zoom, 0.01f); }

// Undoes position, then rotation, then scale; the order matters. With position (10, 0), a quarter
// turn and scale 2, the point (10, 4) becomes (0, 4), then (4, 0), then (2, 0). An axis scaled to
// almost nothing is left undivided so the result stays finite.
Vec2 world_to_local(Vec2 p, const core::Transform& transform) {
  const Vec2 d = p - transform.position;
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  float x = d.x * c + d.y * s;
  float y = d.y * c - d.x * s;
  if (std::abs(transform.scale.x) > 1e-4f) x /= transform.scale.x;
  if (std::abs(transform.scale.y) > 1e-4f) y /= transform.scale.y;
  return {x, y};
}

AnchorMarkers anchor_markers(const core::BoundingBox& box, const core::Transform& transform,
                             const core::Geometry* geometry) {
  AnchorMarkers markers{{
      {{0.0f, box.max.y}, {}, BindingSide::Top},
      {{box.max.x, 0.0f}, {}, BindingSide::Right},
      {{0.0f, box.min.y}, {}, BindingSide::Bottom},
      {{box.min.x, 0.0f}, {}, BindingSide::Left},
  }};
  // A polygon outline moves each anchor from the box edge to where the outline is met in that
  // direction. An anchor without a hit keeps its box position.
  if (geometry != nullptr) {
    if (const auto polygon = line_element::contour_polygon(geometry)) {
      for (AnchorMarker& marker : markers) {
        if (const auto hit = line_element::side_direction_hit(*polygon, marker.side)) marker.local = *hit;
      }
    }
  }
  // Has to come after the local points are final, since the world points are derived from them.
  for (AnchorMarker& marker : markers) marker.world = to_world(marker.local, transform);
  return markers;
}

float edge_snap_radius(const core::BoundingBox& box, const core::Geometry* geometry, float snap_world) {
  const Vec2 size = geometry != nullptr ? line_element::shape_size(*geometry)
                                        : Vec2{box.max.x - box.min.x, box.max.y - box.min.y};
  // The cap leaves room in the middle of small shapes for the anchors. A 200 by 40 shape limits a
  // snap of 44 to 14, while its centre line is 20 from the long edges; uncapped, nearly every
  // inside point would bind to the edge.
  return std::min(snap_world, 0.35f * std::max(std::min(size.x, size.y), 1.0f));
}

OutlinePoint nearest_outline_point(const core::BoundingBox& box, const core::Transform& transform,
                                   const core::Geometry* geometry, Vec2 local, Vec2 world_point) {
  OutlinePoint out;
  if (geometry != nullptr) {
    if (const auto hit = line_element::contour_nearest_point(*geometry, local)) {
      out.t = hit->t;
      out.local = hit->point;
      out.side = hit->side;
      out.world = to_world(out.local, transform);
      out.distance = distance_between(out.world, world_point);
      return out;
    }
  }
  // A box without width or height would otherwise cause a division by zero in the shares below.
  const float w = std::max(box.max.x - box.min.x, 1e-4f);
  const float h = std::max(box.max.y - box.min.y, 1e-4f);
  const BindingSide horizontal =
      std::abs(local.y - box.min.y) < std::abs(box.max.y - local.y) ? BindingSide::Bottom : BindingSide::Top;
  const BindingSide vertical =
      std::abs(box.max.x - local.x) < std::abs(local.x - box.min.x) ? BindingSide::Right : BindingSide::Left;
  const float d_h = horizontal == BindingSide::Bottom ? std::abs(local.y - box.min.y) : std::abs(box.max.y - local.y);
  const float d_v = vertical == BindingSide::Right ? std::abs(box.max.x - local.x) : std::abs(local.x - box.min.x);
  bool use_horizontal;
  // Near a corner both edges are almost equally close, so the offset from the centre relative to
  // the half size decides. In a 200 by 100 box centred on 0, the point (95, 44) is 5 from Right
  // and 6 from Top; 0.95 against 0.88 picks Right.
  if (std::abs(d_h - d_v) <= 0.08f * std::min(w, h)) {
    const float cx = (box.min.x + box.max.x) * 0.5f;
    const float cy = (box.min.y + box.max.y) * 0.5f;
    use_horizontal = std::abs(local.y - cy) / (h * 0.5f) >= std::abs(local.x - cx) / (w * 0.5f);
  } else {
    use_horizontal = d_v > d_h;
  }
  if (use_horizontal) {
    const float x = std::clamp(local.x, box.min.x, box.max.x);
    out.side = horizontal;
    out.local = {x, horizontal == BindingSide::Bottom ? box.min.y : box.max.y};
    out.t = std::clamp((x - box.min.x) / w, 0.0f, 1.0f);
  } else {
    const float y = std::clamp(local.y, box.min.y, box.max.y);
    out.side = vertical;
    out.local = {vertical == BindingSide::Right ? box.max.x : box.min.x, y};
    out.t = std::clamp((y - box.min.y) / h, 0.0f, 1.0f);
  }
  if (geometry != nullptr) {
    // The outline replaces only the local point; side and t stay as found on the box. The world
    // point and distance are computed afterwards so that they match it.
    if (const auto on_outline = line_element::contour_side_point(*geometry, out.side, out.t)) out.local = *on_outline;
  }
  out.world = to_world(out.local, transform);
  out.distance = distance_between(out.world, world_point);
  return out;
}

std::optional<BindCandidate> find_bind_candidate(const core::WorldContext& world, Vec2 p, float zoom,
                                                 bool dragging) {
  const float z = tolerance_zoom(zoom);
  const float far = 60.0f / z;
  // While dragging, the end binds to an outline as far away as elements are considered at all;
  // otherwise it must be closer. At zoom 2 that is 30 against 11 world units.
  const Reach reach{far, dragging ? far : 22.0f / z};
  std::optional<Scored> best;
  for (auto [entity, marker, box, own] :
       world.query<const core::Connectable, const core::BoundingBox, const core::Transform>()) {
    (void)marker;
    const core::Transform transform = placed_transform(world, entity, own);
    const float diagonal = std::hypot(box.max.x - box.min.x, box.max.y - box.min.y);
    const float reach_of_box =
        0.5f * std::max(std::abs(transform.scale.x), std::abs(transform.scale.y)) * diagonal;
    // A cheap test before the outline work: the element is taken as a circle around its position
    // with half the scaled diagonal as radius. A 60 by 80 box at scale 2 has radius 100.
    if (distance_between(p, transform.position) - reach_of_box > far) continue;
    const auto geometry = world.get<core::Geometry>(entity);
    bool skipped = false;
    Scored scored = evaluate_target(entity, box, transform, geometry ? &*geometry : nullptr, p, z, reach, skipped);
    if (skipped) continue;
    // With <=, the element visited later wins a tie. This decides between overlapping elements
    // that all contain the point, as each of them costs -1.
    if (!best || scored.cost <= best->cost) best = std::move(scored);
  }
  if (!best) return std::nullopt;
  return best->candidate;
}

// Uses a wider skip distance than the search, 90 against 60 at zoom 1, so a hovered element is not
// lost right at the limit where it was found. The result may be a free candidate, so the kind
// still has to be checked.
std::optional<BindCandidate> retest_hovered_target(const core::WorldContext& world, core::Entity element, Vec2 p,
                                                   float zoom) {
  const auto box = world.get<core::BoundingBox>(element);
  const auto transform = target_transform(world, element);
  if (!box || !transform) return std::nullopt;
  const float z = tolerance_zoom(zoom);
  const auto geometry = world.get<core::Geometry>(element);
  bool skipped = false;
  Scored scored = evaluate_target(element, *box, *transform, geometry ? &*geometry : nullptr, p, z,
                                  Reach{90.0f / z, 22.0f / z}, skipped);
  if (skipped) return std::nullopt;
  return scored.candidate;
}

void push_anchor_markers(core::InteractionState& state, const AnchorMarkers& markers,
                         std::optional<BindingSide> highlighted) {
  constexpr core::preview::Rgba blue{0.231f, 0.51f, 0.965f, 1.0f};
  constexpr core::preview::Rgba white{1.0f, 1.0f, 1.0f, 1.0f};
  // Clears every preview item, not just earlier markers, so other items have to be pushed after
  // this call.
  state.clear_preview_items();
  for (const AnchorMarker& marker : markers) {
    state.push_preview_item(core::preview::Dot{.radius = 6.0f,
                                               .border_width = 1.0f,
                                               .center = {marker.world.x, marker.world.y},
                                               .fill = highlighted == marker.side ? blue : white,
                                               .border = blue});
  }
  state.needs_redraw = true;
}

// Prefers the transform resolved through the parents and falls back to the element's own. The
// result is none only when neither is available, and callers then treat the target as unusable.
std::optional<core::Transform> target_transform(const core::WorldContext& world, core::Entity entity) {
  if (auto resolved = core::resolve_world_transform(world, entity)) return resolved;
  if (const auto own = world.get<core::Transform>(entity)) return *own;
  return std::nullopt;
}

}  // namespace quillmere::plugins::line
