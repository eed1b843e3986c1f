/*
 * Writes the result of dragging a connector's handle into its components. commit_handle_drag takes
 * the dragged point into the connector's frame, notes the old centre of the bounds and any binding
 * change, and hands over to the line or polyline branch. That branch edits the geometry, then
 * brings bounds, label and transform into line with it. The old centre has to be read before the
 * bounds are rewritten, because the position compensation works from the difference. Binding
 * changes are also queued as a pair of forward and inverse commands.
 */
#include "quillmere/plugins/line_element/geometry/handle_commit.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "geometry/connector_path.hpp"
#include "geometry/handle_targets.hpp"
#include "geometry/vector_math.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/plugins/line_element/model/binding_codec.hpp"
#include "quillmere/renderer/tools/select_state.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;

// Whether a change made through an exclusive access is recorded in the change tracker.
enum class Record : bool { No = false, Yes = true };

// Two levels of empty have to be kept apart: no PendingBinding at all leaves the binding as it is,
// while one without an endpoint clears that end.
struct PendingBinding {
  ConnectorEnd end = ConnectorEnd::Start;
  // None: the end is dropped where nothing accepts it and comes loose.
  std::optional<BindingEndpoint> endpoint;
};

Vec2 bounds_center(const core::WorldContext& world, core::Entity entity) {
  if (const auto box = world.get<core::BoundingBox>(entity)) return core::rect_center(rect_of(*box));
  return {};
}

// The binding change the "line.snap" record asks of this drag, when it names this connector and handle.
std::optional<PendingBinding> pending_binding(const core::WorldContext& world, const core::InteractionState& interaction,
                                              core::Entity entity, std::uint32_t handle_id, ConnectorHandle handle) {
  // Other handles do not carry a binding, so dragging them leaves both ends bound as they were.
  if (handle.kind != ConnectorHandleKind::Start && handle.kind != ConnectorHandleKind::End) return std::nullopt;
  const LineSnap* snap = interaction.tool_state<LineSnap>(renderer::kLineSnapState);
  if (snap == nullptr || snap->connector != entity || snap->handle != handle_id) return std::nullopt;
  PendingBinding pending{handle.kind == ConnectorHandleKind::Start ? ConnectorEnd::Start : ConnectorEnd::End, {}};
  if (snap->anchor == LineSnap::no_anchor) return pending;
  // A record of another anchor value was not written by the end snapping: it asks nothing.
  if (snap->anchor > static_cast<std::uint8_t>(BindingAnchor::FixedPoint)) return std::nullopt;
  // A target deleted while the end was dragged (by another user) cannot hold the end: it comes loose rather
  // than being bound to an entity that no longer exists.
  if (snap->target == entity || !world.world.contains(snap->target)) return pending;
  pending.endpoint = BindingEndpoint{std::nullopt, static_cast<BindingAnchor>(snap->anchor), snap->side, snap->t,
                                     snap->local_y, snap->target};
  return pending;
}

// Undoes the connector's resolved world transform about the pivot that transform_pivot gives.
// Without bounds or a transform the point is returned as it came.
Vec2 local_point(const core::WorldContext& world, core::Entity entity, Vec2 point) {
  const auto box = world.get<core::BoundingBox>(entity);
  const auto transform = core::resolve_world_transform(world, entity);
  if (!box || !transform) return point;
  return world_to_local_point(point, transform_pivot(world, entity, rect_of(*box)), *transform);
}

// Writes the new bounds into the BoundingBox the connector has (none is made), recording the change.
void write_bounds(core::WorldContext& world, core::Entity entity, const core::Rect& bounds) {
  {
    // The exclusive access ends with this scope, before the change tracker is used. The commits
    // below follow the same pattern and copy the geometry out so they can go on after the access
    // has ended.
    auto box = world.get_mut<core::BoundingBox>(entity);
    if (!box) return;
    *box = core::BoundingBox{{bounds.min_x, bounds.min_y}, {bounds.max_x, bounds.max_y}};
  }
  world.changes.mark_changed<core::BoundingBox>(entity);
}

// The bounds' centre moved from c0 to c1: a scaled connector's transform moves by the part of that shift its
// scale does not already show, so the unchanged parts of the connector stay where they are on the board.
void compensate_position(core::WorldContext& world, core::Entity entity, Vec2 c0, const core::Rect& bounds) {
  const Vec2 c1 = core::rect_center(bounds);
  {
    auto transform = world.get_mut<core::Transform>(entity);
    if (!transform) return;
    const Vec2 shift = c1 - c0;
    // With a scale of 0.5 and a centre that moved by 10, the position changes by -5. At scale 1
    // the factor is 0 and nothing moves, though the component is still marked as changed.
    transform->position.x -= (1.0f - transform->scale.x) * shift.x;
    transform->position.y -= (1.0f - transform->scale.y) * shift.y;
  }
  world.changes.mark_changed<core::Transform>(entity);
}

enum class Turn : bool { No = false, Yes = true };

// Places the label at the gap's position along the path; with Turn::Yes a rotated label also takes the
// path's direction there.
void place_label(core::WorldContext& world, core::Entity connector, const ConnectorPath& path, Turn turn,
                 Record record) {
  const auto gap = world.get<LineGap>(connector);
  // A gap that named the connector as its own label would make the write below move the connector
  // itself.
  if (!gap || gap->label == core::Entity{} || gap->label == connector) return;
  const core::Entity label = gap->label;
  const float t = gap->t;
  // An angle of about zero in the gap marks an upright label, which keeps its rotation even with
  // Turn::Yes.
  const bool rotated = std::abs(gap->angle) > label_rotation_epsilon;
  {
    auto transform = world.get_mut<core::Transform>(label);
    if (!transform) return;
    transform->position = path.point_at(t);
    if (turn == Turn::Yes && rotated) transform->rotation = path.angle_at(t);
  }
  // The label's transform has been written either way; the flag decides just whether the tracker
  // hears of it.
  if (record == Record::Yes) world.changes.mark_changed<core::Transform>(label);
}

// Records nothing in the change tracker. Callers go on to place the label, which reads this t back
// from the component.
void set_gap_position(core::WorldContext& world, core::Entity connector, float t) {
  if (auto gap = world.get_mut<LineGap>(connector)) gap->t = t;
}

bool has_bound_end(const core::WorldContext& world, core::Entity entity) {
  const auto binding = world.get<LineBinding>(entity);
  return binding && (binding->start || binding->end);
}

// What follows every end or point move: the binding change, then either the transform folded into the
// points of a bound connector or the position compensation of a free one.
bool finish_point_move(core::WorldContext& world, core::Entity entity, Vec2 c0, const core::Rect& bounds,
                       const std::optional<PendingBinding>& pending) {
  // The binding goes first because the next test depends on its outcome: pulling loose the one
  // bound end makes the connector free, and it then takes the compensation path.
  if (pending) bind_connector_end(world, entity, pending->end, pending->endpoint);
  if (has_bound_end(world, entity)) {
    const bool moved_frame = static_cast<bool>(world.get<core::Transform>(entity));
    // The bake turns the points about the centre of the stored bounds, so the new bounds have to
    // be written before this function is called.
    bake_connector_transform(world, entity);
    // The label's position is in the connector's own frame, which the bake has just replaced.
    if (moved_frame) {
      if (const auto path = ConnectorPath::of(world, entity)) place_label(world, entity, *path, Turn::Yes, Record::Yes);
    }
    return true;
  }
  compensate_position(world, entity, c0, bounds);
  return true;
}

// The polyline a line becomes when its middle is dragged to L: start, L, end; a curve keeps its shape on both
// sides of L (pulled through L and split there) and is smoothed from then on.
core::PolylineGeometry bend_line(const core::LineGeometry& line, Vec2 l) {
  core::PolylineGeometry polyline;
  polyline.points = {line.start, l, line.end};
  // A straight line has no cubic and becomes a plain polyline of three points without handles.
  if (const auto cubic = line_cubic(line)) {
    const auto halves = bent_cubic_halves(*cubic, l);
    polyline.handles = bent_cubic_handles(halves);
    polyline.auto_smooth = true;
  }
  polyline.color = line.color;
  polyline.pattern = line.pattern;
  polyline.arrow = static_cast<std::uint8_t>(line.arrow);
  polyline.arrow_style = static_cast<std::uint8_t>(line.arrow_style);
  polyline.thickness = line.thickness;
  polyline.dash_spacing = core::pattern_spacing_for(line.pattern, line.thickness);
  return polyline;
}

// Moves just the dragged end. The control points of a curve stay where they are, so its shape
// changes with the end.
bool commit_line_end(core::WorldContext& world, core::Entity entity, ConnectorHandle handle, Vec2 l, Vec2 c0,
                     const std::optional<PendingBinding>& pending) {
  core::LineGeometry line;
  {
    auto stored = world.get_mut<core::LineGeometry>(entity);
    if (!stored) return false;
    (handle.kind == ConnectorHandleKind::Start ? stored->start : stored->end) = l;
    line = *stored;
  }
  const core::Rect bounds = line_bounds(line);
  write_bounds(world, entity, bounds);
  place_label(world, entity, ConnectorPath::of_line(line), Turn::Yes, Record::Yes);
  return finish_point_move(world, entity, c0, bounds, pending);
}

bool commit_line_bend(core::WorldContext& world, core::Entity entity, const core::LineGeometry& line, Vec2 l,
                      Vec2 c0) {
  // Decides further down whether the label's move is recorded.
  const bool curved = static_cast<bool>(line_cubic(line));
  core::PolylineGeometry polyline = bend_line(line, l);
  const core::Rect bounds = polyline_bounds(polyline);
  // The line goes before the polyline is added, so the connector does not carry both.
  // commit_handle_drag looks for a line first and would otherwise go on treating it as one.
  if (!world.remove_component<core::LineGeometry>(entity)) return false;
  if (!world.insert_component(entity, polyline)) return false;
  world.changes.mark_changed<core::PolylineGeometry>(entity);
  compensate_position(world, entity, c0, bounds);
  write_bounds(world, entity, bounds);
  place_label(world, entity, ConnectorPath::of_polyline(polyline), Turn::No, curved ? Record::Yes : Record::No);
  return true;
}

bool commit_line_label(core::WorldContext& world, core::Entity entity, const core::LineGeometry& line, Vec2 l) {
  // The label does not follow the pointer freely: it slides to the position on the line nearest to
  // L. That t has to be stored before place_label, which reads it from the gap.
  set_gap_position(world, entity, nearest_position_t(line, l));
  place_label(world, entity, ConnectorPath::of_line(line), Turn::Yes, Record::Yes);
  // The line's own values are unchanged here; what moved is the gap's t, which set_gap_position
  // wrote without recording it.
  world.changes.mark_changed<core::LineGeometry>(entity);
  return true;
}

bool commit_line(core::WorldContext& world, core::Entity entity, ConnectorHandle handle, Vec2 l, Vec2 c0,
                 const std::optional<PendingBinding>& pending) {
  // A copy, since commit_line_bend removes this component while it still holds a reference to
  // line. The caller has checked that the component exists.
  const core::LineGeometry line = *world.get<core::LineGeometry>(entity);
  switch (handle.kind) {
    case ConnectorHandleKind::Start:
    case ConnectorHandleKind::End:
      return commit_line_end(world, entity, handle, l, c0, pending);
    case ConnectorHandleKind::Bend:
      return commit_line_bend(world, entity, line, l, c0);
    case ConnectorHandleKind::Label:
      return commit_line_label(world, entity, line, l);
    default:
      return false;
  }
}

std::size_t point_index(ConnectorHandle handle, std::size_t n) {
  switch (handle.kind) {
    case ConnectorHandleKind::Start:
      return 0;
    case ConnectorHandleKind::End:
      // Without points n - 1 would wrap around to a huge index, so an empty polyline gives 0.
      return n == 0 ? 0 : n - 1;
    default:
      return handle.index;
  }
}

bool commit_polyline_point(core::WorldContext& world, core::Entity entity, ConnectorHandle handle, Vec2 l, Vec2 c0,
                           const std::optional<PendingBinding>& pending) {
  core::PolylineGeometry polyline;
  {
    auto stored = world.get_mut<core::PolylineGeometry>(entity);
    if (!stored) return false;
    move_polyline_point(*stored, point_index(handle, stored->points.size()), l);
    polyline = *stored;
  }
  const core::Rect bounds = polyline_bounds(polyline);
  write_bounds(world, entity, bounds);
  place_label(world, entity, ConnectorPath::of_polyline(polyline), Turn::Yes, Record::Yes);
  return finish_point_move(world, entity, c0, bounds, pending);
}

// An inner segment of an elbow path moves sideways, both its points with it.
bool shift_elbow_segment(core::WorldContext& world, core::Entity entity, std::size_t i, Vec2 l, Vec2 c0) {
  core::PolylineGeometry polyline;
  {
    auto stored = world.get_mut<core::PolylineGeometry>(entity);
    if (!stored) return false;
    std::vector<Vec2>& p = stored->points;
    // Both points get the same offset, so the segment keeps its length and direction while its two
    // neighbours grow or shrink.
    const Vec2 v = sideways_offset(p[i], p[i + 1], l);
    p[i] = p[i] + v;
    p[i + 1] = p[i + 1] + v;
    tidy_polyline_after_edit(*stored);
    // Copied after tidying, so that the bounds and the label follow the points as they were
    // finally stored.
    polyline = *stored;
  }
  const core::Rect bounds = polyline_bounds(polyline);
  compensate_position(world, entity, c0, bounds);
  write_bounds(world, entity, bounds);
  place_label(world, entity, ConnectorPath::of_polyline(polyline), Turn::No, Record::No);
  return true;
}

bool commit_polyline_label(core::WorldContext& world, core::Entity entity, const core::PolylineGeometry& polyline,
                           Vec2 l) {
  const ConnectorPath path = ConnectorPath::of_polyline(polyline);
  // One path object serves both steps, so the position found here and the point the label is
  // placed at belong to the same curve.
  set_gap_position(world, entity, path.nearest_position(l));
  place_label(world, entity, path, Turn::Yes, Record::Yes);
  world.changes.mark_changed<core::PolylineGeometry>(entity);
  return true;
}

bool commit_polyline(core::WorldContext& world, core::Entity entity, ConnectorHandle handle, Vec2 l, Vec2 c0,
                     const std::optional<PendingBinding>& pending) {
  const core::PolylineGeometry polyline = *world.get<core::PolylineGeometry>(entity);
  const std::size_t n = polyline.points.size();
  switch (handle.kind) {
    case ConnectorHandleKind::Start:
    case ConnectorHandleKind::End:
    case ConnectorHandleKind::Point:
      return commit_polyline_point(world, entity, handle, l, c0, pending);
    case ConnectorHandleKind::SegmentMiddle:
      // Inner segments are those that touch neither end: with five points, segments 1 and 2
      // qualify, while 0 and 3 do not, as 3 + 2 is not below 5. Moving an outer one would drag a
      // connector end along, so it is split instead.
      if (polyline.orthogonal && handle.index > 0 && handle.index + 2 < n) {
        return shift_elbow_segment(world, entity, handle.index, l, c0);
      }
      return split_polyline_segment(world, entity, handle.index, l);
    case ConnectorHandleKind::Label:
      return commit_polyline_label(world, entity, polyline, l);
    default:
      return false;
  }
}

core::WorldCommand set_binding(core::Entity entity, nlohmann::json component) {
  return core::WorldCommand{core::WorldCommand::SetComponent{entity, std::move(component)}};
}

core::WorldCommand add_binding(core::Entity entity, nlohmann::json component) {
  return core::WorldCommand{core::WorldCommand::AddComponent{entity, std::move(component)}};
}

core::WorldCommand remove_binding(core::Entity entity) {
  return core::WorldCommand{core::WorldCommand::RemoveComponent{entity, std::string(LineBinding::registry_key)}};
}

// Pushes one action holding a single command each way. The inverse has to bring back the state
// from before the forward command, so the two must be built from the matching before and after
// values.
void queue_action(core::WorldContext& world, core::WorldCommand forward, core::WorldCommand inverse) {
  std::vector<core::WorldCommand> forward_list;
  forward_list.push_back(std::move(forward));
  std::vector<core::WorldCommand> inverse_list;
  inverse_list.push_back(std::move(inverse));
  core::push_commit_action(world, nlohmann::json{{"forward", core::world_commands_to_json(std::move(forward_list))},
                                                 {"inverse", core::world_commands_to_json(std::move(inverse_list))}});
}

// A curved segment pulled through L and split there: both halves keep the curve's shape.
void split_curved_segment(core::PolylineGeometry& polyline, std::size_t i, Vec2 l) {
  std::vector<core::PolylineHandle>& handles = *polyline.handles;
  // a and b are copies, because inserting into points shifts its elements and can move its
  // storage.
  const Vec2 a = polyline.points[i];
  const Vec2 b = polyline.points[i + 1];
  const Cubic cubic{a, a + *handles[i].out, b + *handles[i + 1].in, b};
  const auto halves = bent_cubic_halves(cubic, l);
  polyline.points.insert(polyline.points.begin() + static_cast<std::ptrdiff_t>(i + 1), l);
  handles[i].out = halves[1] - a;
  // This has to come before the insert below, after which the old entry i + 1 sits at i + 2.
  handles[i + 1].in = halves[6] - b;
  // The new point's incoming handle is taken from the first half and its outgoing one from the
  // second, both as offsets from L.
  handles.insert(handles.begin() + static_cast<std::ptrdiff_t>(i + 1),
                 core::PolylineHandle{halves[2] - l, halves[5] - l});
}

bool segment_is_curved(const core::PolylineGeometry& polyline, std::size_t i) {
  // With auto_smooth the stored handles are not used for the split. A handle list shorter than the
  // points counts as having no curve at this segment.
  if (polyline.auto_smooth || !polyline.handles || i + 1 >= polyline.handles->size()) return false;
  return (*polyline.handles)[i].out && (*polyline.handles)[i + 1].in;
}

void split_at(core::PolylineGeometry& polyline, std::size_t i, Vec2 l) {
  std::vector<Vec2>& p = polyline.points;
  if (polyline.orthogonal) {
    // An elbow path gets a jog in place of a free point, since a single point at L would leave
    // slanted legs.
    jog_elbow_end_segment(p, i, sideways_offset(p[i], p[i + 1], l));
    return;
  }
  if (segment_is_curved(polyline, i)) {
    split_curved_segment(polyline, i, l);
    return;
  }
  p.insert(p.begin() + static_cast<std::ptrdiff_t>(i + 1), l);
  if (polyline.handles) {
    std::vector<core::PolylineHandle>& handles = *polyline.handles;
    // The list of handles may be shorter than the list of points: for i = 3 and two handles the
    // new entry goes in at 2, the end of the list, not beyond it. The empty entry adds no curve at
    // the new point.
    handles.insert(handles.begin() + static_cast<std::ptrdiff_t>(std::min(i + 1, handles.size())),
                   core::PolylineHandle{});
  }
}

}  // namespace

bool commit_handle_drag(std::uint32_t handle_id, Vec2 point, core::WorldContext& world, core::Entity entity,
                        const core::InteractionState& interaction, float zoom) {
  (void)zoom;
  if (refuses_handle_editing(world, entity)) return false;
  const ConnectorHandle handle = decode_handle_id(handle_id);
  // Read before the geometry changes; finish_point_move applies it afterwards.
  const auto pending = pending_binding(world, interaction, entity, handle_id, handle);
  const Vec2 l = local_point(world, entity, point);
  const Vec2 c0 = bounds_center(world, entity);
  if (world.world.has<core::LineGeometry>(entity)) return commit_line(world, entity, handle, l, c0, pending);
  if (world.world.has<core::PolylineGeometry>(entity)) return commit_polyline(world, entity, handle, l, c0, pending);
  return false;
}

// Takes the binding's serialized form before and after the change and queues an action from the
// two, so the change can be undone. Passing no endpoint clears the end.
void bind_connector_end(core::WorldContext& world, core::Entity entity, ConnectorEnd end,
                        const std::optional<BindingEndpoint>& endpoint) {
  const auto before = write_line_binding(world, entity);
  if (!endpoint) {
    bool cleared = false;
    {
      auto binding = world.get_mut<LineBinding>(entity);
      auto* chosen = binding ? &(end == ConnectorEnd::Start ? binding->start : binding->end) : nullptr;
      if (chosen != nullptr && chosen->has_value()) {
        chosen->reset();
        cleared = true;
      }
    }
    // Clearing an end that was already loose is not recorded as a change.
    if (cleared) world.changes.mark_changed<LineBinding>(entity);
  } else {
    LineBinding binding;
    // Starting from the stored binding keeps the other end as it was. Without one, the other end
    // begins loose.
    if (const auto stored = world.get<LineBinding>(entity)) binding = *stored;
    (end == ConnectorEnd::Start ? binding.start : binding.end) = *endpoint;
    if (!world.insert_component(entity, std::move(binding))) return;
  }
  auto after = write_line_binding(world, entity);
  // The command pair follows from what existed: set and set when both forms exist, add and remove
  // when the binding is new, remove and add when it is gone. Equal forms queue nothing, so
  // dropping an end back on the same spot leaves no action.
  if (!before && !after) return;
  if (before && after) {
    if (*before == *after) return;
    queue_action(world, set_binding(entity, std::move(*after)), set_binding(entity, *before));
  } else if (after) {
    queue_action(world, add_binding(entity, std::move(*after)), remove_binding(entity));
  } else {
    queue_action(world, remove_binding(entity), add_binding(entity, *before));
  }
}

// Folds the connector's transform into its points and resets it, so the points themselves hold the
// moved, turned and scaled shape. It does nothing without a transform or bounds, or when the
// transform is already the identity.
void bake_connector_transform(core::WorldContext& world, core::Entity entity) {
  core::Transform transform;
  Vec2 pivot;
  {
    const auto own = world.get<core::Transform>(entity);
    const auto box = world.get<core::BoundingBox>(entity);
    if (!own || !box) return;
    transform = *own;
    pivot = core::rect_center(rect_of(*box));
  }
  if (transform == core::Transform{}) return;
  const auto bake = [&](Vec2 p) { return apply_transform_to_point(p, pivot, transform); };
  core::Rect bounds;
  if (world.world.has<core::LineGeometry>(entity)) {
    {
      auto line = world.get_mut<core::LineGeometry>(entity);
      line->start = bake(line->start);
      line->end = bake(line->end);
      // The control points of a line are positions and are baked like its ends, unlike the handles
      // of a polyline below.
      if (line->ctrl1) line->ctrl1 = bake(*line->ctrl1);
      if (line->ctrl2) line->ctrl2 = bake(*line->ctrl2);
      bounds = line_bounds(*line);
    }
    world.changes.mark_changed<core::LineGeometry>(entity);
  } else if (world.world.has<core::PolylineGeometry>(entity)) {
    {
      auto polyline = world.get_mut<core::PolylineGeometry>(entity);
      std::vector<Vec2>& points = polyline->points;
      for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec2 baked = bake(points[i]);
        if (polyline->handles && i < polyline->handles->size()) {
          core::PolylineHandle& entry = (*polyline->handles)[i];
          // A handle is an offset, so its tip is baked as a point and the baked anchor taken off
          // again. For a plain move by 5, point 10 and handle 3 give 18 - 15 = 3: the handle turns
          // and scales but is not shifted.
          if (entry.in) entry.in = bake(points[i] + *entry.in) - baked;
          if (entry.out) entry.out = bake(points[i] + *entry.out) - baked;
        }
        // Stored last, because the handle lines above still need the point as it was before the
        // bake.
        points[i] = baked;
      }
      bounds = polyline_bounds(*polyline);
    }
    world.changes.mark_changed<core::PolylineGeometry>(entity);
  } else {
    // Without geometry there is nothing to hold the transform, so it is left in place.
    return;
  }
  // The points now contain the transform; leaving it set would apply it a second time.
  if (auto stored = world.get_mut<core::Transform>(entity)) *stored = core::Transform{};
  world.changes.mark_changed<core::Transform>(entity);
  write_bounds(world, entity, bounds);
}

bool split_polyline_segment(core::WorldContext& world, core::Entity entity, std::size_t index, Vec2 local) {
  const Vec2 c0 = bounds_center(world, entity);
  core::PolylineGeometry polyline;
  {
    auto stored = world.get_mut<core::PolylineGeometry>(entity);
    // Segment i needs its second point: i + 1 < n.
    if (!stored || index + 1 >= stored->points.size()) return false;
    split_at(*stored, index, local);
    // Taken after the split, so the bounds and the label position below include the new point or
    // jog.
    polyline = *stored;
  }
  const core::Rect bounds = polyline_bounds(polyline);
  // The centre compared here comes from the bounds stored before the split, read at the top, so
  // this does not depend on write_bounds on the next line.
  compensate_position(world, entity, c0, bounds);
  write_bounds(world, entity, bounds);
  place_label(world, entity, ConnectorPath::of_polyline(polyline), Turn::No, Record::No);
  return true;
}

}  // namespace quillmere::plugins::line_element
