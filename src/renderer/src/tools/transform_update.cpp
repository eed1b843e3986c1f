// One pointer move of a running transform gesture: the move, the rotation and the resize, each recomputed
// from the values recorded when the gesture started, shown only as transform overrides (self-resizing
// elements excepted), followed by the selection frame preview and the snap guides.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"
#include "quillmere/renderer/tools/transform_snap.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;
using core::Vec2;

// Turns the current pointer position into override transforms for the dragged elements, with the
// branch chosen by state.drag_mode in SelectTool::update_transform_gesture. A move shifts start
// transforms by a snapped delta, a rotation turns element centres about the pivot, and a resize
// fills a ResizeFrame and passes each record to resize_scaled or resize_itself. Rotation and
// resize then make a second pass over connectors, which reads the overrides the first pass wrote.
// The selection frame is refreshed after the elements, because it follows their shown state. Work
// is based on the start records in SelectState, so repeated moves do not pile up rounding or
// distance.
constexpr float negligible_scale = 1.1920929e-7f;
constexpr float half_pi = std::numbers::pi_v<float> / 2.0f;
// A rotation within this of a right angle (about 5°) lands on it unless Shift is held.
constexpr float right_angle_snap = 0.087f;

// The span looks into the vector held by state.gesture_children, so it must not outlive a change
// to that entry. A parent without an entry gives an empty span, which callers can loop over
// unchecked.
std::span<const Entity> children_of(const SelectState& state, Entity parent) {
  const auto found = state.gesture_children.find(parent);
  if (found == state.gesture_children.end()) return {};
  return found->second;
}

// The delta is the whole distance since the press, not the step since the last move, which is why
// it is added to the recorded start transform.
void move_elements(core::ToolCallContext& context, const SelectState& state, Vec2 delta) {
  const core::WorldContext& world = context.world;
  core::InteractionState& interaction = context.interaction;
  for (const DragStartRecord& record : state.drag_start_records) {
    core::Transform moved = record.world;
    moved.position = moved.position + delta;
    set_world_transform_override(world, interaction, record.entity, moved);
    override_children_for_preview(world, interaction, children_of(state, record.entity));
  }
  for (const FollowerRecord& follower : state.drag_follower_records) {
    // Leaders must be handled first: a follower takes part only if its leader already has an
    // override, and the loop above is what writes those for the dragged records.
    if (!interaction.transform_overrides.contains(follower.leader)) continue;
    if (world.get<core::Parent>(follower.entity)) {
      // Its Transform is relative to its parent, which carries the move already.
      interaction.set_transform_override(follower.entity, follower.start);
    } else {
      core::Transform moved = follower.start;
      moved.position = moved.position + delta;
      set_world_transform_override(world, interaction, follower.entity, moved);
    }
    override_children_for_preview(world, interaction, children_of(state, follower.entity));
  }
}

// Each child of a connector shown with the transform `adjust` makes of its own Transform.
template <typename Adjust>
void override_connector_children(core::ToolCallContext& context, const SelectState& state, Entity connector,
                                 Adjust adjust) {
  for (const Entity child : children_of(state, connector)) {
    const auto own = context.world.get<core::Transform>(child);
    if (!own) continue;
    // Starting from the stored Transform, not from an override of an earlier move, keeps the
    // adjustment from compounding.
    core::Transform shown = *own;
    adjust(shown);
    context.interaction.set_transform_override(child, shown);
  }
}

// What counts as a connector here is decided by the element's behaviour, not by its type.
bool is_connector(const core::ToolCallContext& context, Entity entity) {
  return core::behavior_counter_scales_attached(context.behaviors, context.world, entity);
}

float rotation_angle(const core::ToolCallContext& context, const SelectState& state) {
  const Vec2 p = context.input.world_position;
  // The difference of the two angles is not wrapped. From 3.0 to -3.0 it gives -6.0, which is the
  // same orientation as about 0.28, and the rounding below works for multiples of a quarter turn
  // on either side of zero.
  float a = std::atan2(p.y - state.pivot.y, p.x - state.pivot.x) - state.start_pointer_angle;
  if (!context.input.modifiers.shift) {
    const float r = a + state.start_frame_rotation;
    const float k = std::round(r / half_pi);  // halves away from zero
    // The snap tests the resulting frame angle, not the turn itself, so a frame that started
    // tilted still lands upright. With a start of 0.3 and a turn of 1.22, r is 1.52 and k is 1;
    // the gap of 0.051 is within the limit, so the turn becomes 1.571 - 0.3 = 1.271.
    if (std::abs(r - k * half_pi) < right_angle_snap) a = k * half_pi - state.start_frame_rotation;
  }
  return a;
}

void rotate_elements(core::ToolCallContext& context, SelectState& state) {
  const float a = rotation_angle(context, state);
  // Kept in the state because refresh_frame draws a multi-selection at this angle later in the
  // same update.
  state.frame_rotation = state.start_frame_rotation + a;
  const core::WorldContext& world = context.world;
  for (const DragStartRecord& record : state.drag_start_records) {
    core::Transform turned = record.world;
    // An element that refuses rotation keeps its own angle, yet its centre still travels round the
    // pivot with the others.
    if (!world.get<core::NoRotation>(record.entity)) turned.rotation += a;
    // The centre is what orbits the pivot. Adding and then subtracting the same unturned offset
    // makes the position shift by exactly as much as the centre does.
    const Vec2 centre = rotate_point_about(record.world.position + record.center_offset, state.pivot, a);
    turned.position = centre - record.center_offset;
    set_world_transform_override(world, context.interaction, record.entity, turned);
  }
  // Needs a loop of its own after the first, since it reads the connector's finished override; a
  // connector without one counts as unrotated and is skipped.
  for (const DragStartRecord& record : state.drag_start_records) {
    if (!is_connector(context, record.entity)) continue;
    const auto shown = context.interaction.transform_override(record.entity);
    const float rho = shown ? shown->rotation : 0.0f;
    if (std::abs(rho) < 0.0001f) continue;
    // Labels keep their orientation on the screen.
    override_connector_children(context, state, record.entity, [rho](core::Transform& t) { t.rotation = -rho; });
  }
}

// The eight frame handles, clockwise from the top-left corner.
struct Handle {
  bool left = false, top = false, right = false, bottom = false;  // the edges that follow the pointer
};

// The default stands for handle 7, the left edge. resize_elements rejects larger numbers before
// they get here.
Handle handle_edges(std::uint8_t handle) {
  switch (handle) {
    case 0: return {true, true, false, false};
    case 1: return {false, true, false, false};
    case 2: return {false, true, true, false};
    case 3: return {false, false, true, false};
    case 4: return {false, false, true, true};
    case 5: return {false, false, false, true};
    case 6: return {true, false, false, true};
    default: return {true, false, false, false};
  }
}

// Corners and edges alternate in the clockwise numbering, so the even handles are the corners.
bool is_corner(std::uint8_t handle) { return handle % 2 == 0; }
bool is_side_edge(std::uint8_t handle) { return handle == 3 || handle == 7; }  // left or right

// The point of the start frame that stays in place.
Vec2 anchor_of(std::uint8_t handle, const core::Rect& r) {
  // An edge handle is anchored at the middle of the opposite edge: dragging the right edge (3)
  // holds the middle of the left one.
  const float cx = (r.min_x + r.max_x) * 0.5f;
  const float cy = (r.min_y + r.max_y) * 0.5f;
  switch (handle) {
    case 0: return {r.max_x, r.max_y};
    case 1: return {cx, r.max_y};
    case 2: return {r.min_x, r.max_y};
    case 3: return {r.min_x, cy};
    case 4: return {r.min_x, r.min_y};
    case 5: return {cx, r.min_y};
    case 6: return {r.max_x, r.min_y};
    default: return {r.max_x, cy};
  }
}

// The corner that is dragged: the one opposite the anchor.
Vec2 dragged_corner(std::uint8_t handle, const core::Rect& r) {
  // Meaningful for corner handles alone; the default is handle 6. scale_factors calls it for
  // uniform scaling, which resize_elements asks for just with corners.
  switch (handle) {
    case 0: return {r.min_x, r.min_y};
    case 2: return {r.max_x, r.min_y};
    case 4: return {r.max_x, r.max_y};
    default: return {r.min_x, r.max_y};
  }
}

// World and frame coordinates of a frame turned by `angle` about `centre`.
struct FrameAxes {
  Vec2 centre;
  float cos_a = 1.0f;
  float sin_a = 0.0f;
  // Turns a point back by the frame's angle, so that the frame's edges are parallel to the axes;
  // to_world undoes it. For a quarter turn about (0, 0), world (0, 10) becomes frame (10, 0), and
  // to_world gives (0, 10) again.
  Vec2 to_frame(Vec2 p) const {
    const Vec2 d = p - centre;
    return {cos_a * d.x + sin_a * d.y + centre.x, cos_a * d.y - sin_a * d.x + centre.y};
  }
  Vec2 to_world(Vec2 p) const {
    const Vec2 e = p - centre;
    return {cos_a * e.x - sin_a * e.y + centre.x, sin_a * e.x + cos_a * e.y + centre.y};
  }
};

// The inputs shared by each element during one resize move. Both rectangles and the anchor are in
// frame coordinates, so a world point has to pass through axes.to_frame before it is compared with
// them.
struct ResizeFrame {
  core::Rect start;
  core::Rect now;
  FrameAxes axes;
  Vec2 anchor;
  std::uint8_t handle = 0;
  std::uint8_t axes_code = 0;  // 2 a corner, 1 the top or bottom edge, 0 the left or right edge
  // Set when the anchor lies on the right edge, so the box grows to the left; anchor_bottom
  // likewise makes it grow upwards.
  bool anchor_right = false;
  bool anchor_bottom = false;
  bool all_lock_aspect = false;
};

// The pointer must be in frame coordinates. Dragging past the opposite edge leaves a minimum above
// its maximum; the result is not reordered, and scale_factors deals with the negative extent.
core::Rect dragged_rect(const core::Rect& start, std::uint8_t handle, Vec2 pointer) {
  const Handle edges = handle_edges(handle);
  core::Rect r = start;
  if (edges.left) r.min_x = pointer.x;
  if (edges.right) r.max_x = pointer.x;
  if (edges.top) r.min_y = pointer.y;
  if (edges.bottom) r.max_y = pointer.y;
  return r;
}

Vec2 scale_factors(const ResizeFrame& f, bool uniform) {
  if (uniform) {
    const Vec2 o = dragged_corner(f.handle, f.start) - f.anchor;
    const Vec2 n = dragged_corner(f.handle, f.now) - f.anchor;
    // Projects the dragged diagonal onto the starting one, so pointer movement across the diagonal
    // has no effect. For a 100 by 50 frame dragged from (100, 50) to (150, 50), that is 17500 /
    // 12500 = 1.4. The lower limit of 0.01 prevents mirroring when the pointer passes the anchor.
    const float s = std::max((n.x * o.x + n.y * o.y) / std::max(o.x * o.x + o.y * o.y, 1.0f), 0.01f);
    return {s, s};
  }
  // Extents below 1 count as 1, which avoids division by zero and negative factors: a 200 wide
  // frame dragged 30 past its anchor gives 1 / 200 = 0.005.
  Vec2 s{std::max(f.now.max_x - f.now.min_x, 1.0f) / std::max(f.start.max_x - f.start.min_x, 1.0f),
         std::max(f.now.max_y - f.now.min_y, 1.0f) / std::max(f.start.max_y - f.start.min_y, 1.0f)};
  // An edge changes one extent, so with ratio-locked elements the other axis takes over the
  // dragged axis's factor.
  if (f.all_lock_aspect && !is_corner(f.handle)) {
    if (is_side_edge(f.handle)) {
      s.y = s.x;
    } else {
      s.x = s.y;
    }
  }
  return s;
}

// The world position of an element whose centre is scaled about the anchor in frame coordinates.
Vec2 scaled_position(const ResizeFrame& f, const DragStartRecord& record, Vec2 factors, Vec2 offset) {
  // Scaling acts on the centre, and the caller passes the offset as it will be after the resize.
  // With no rotation, anchor x 0, position 50, offset 30 and factor 1.5, the centre goes from 80
  // to 120, and minus the new offset of 45 the position is 75.
  const Vec2 l = f.axes.to_frame(record.world.position + record.center_offset);
  const Vec2 scaled{f.anchor.x + (l.x - f.anchor.x) * factors.x, f.anchor.y + (l.y - f.anchor.y) * factors.y};
  return f.axes.to_world(scaled) - offset;
}

void resize_scaled(core::ToolCallContext& context, const ResizeFrame& f, const DragStartRecord& record, Vec2 s) {
  const core::ElementBehaviors& behaviors = context.behaviors;
  // The behaviour may change the factors for this element, so everything below uses k and not s.
  const Vec2 k = core::behavior_adjust_resize_scale(behaviors, context.world, record.entity, s.x, s.y,
                                                    is_corner(f.handle), is_side_edge(f.handle));
  core::Transform shown = record.world;
  shown.scale = Vec2{shown.scale.x * k.x, shown.scale.y * k.y};
  const bool scales_offset = core::behavior_resize_scales_extent(behaviors, context.world, record.entity);
  // The distance from position to centre grows with the element only when its extent really
  // scales; otherwise the recorded offset still holds.
  const Vec2 offset = scales_offset ? Vec2{k.x * record.center_offset.x, k.y * record.center_offset.y}
                                    : record.center_offset;
  shown.position = scaled_position(f, record, k, offset);
  set_world_transform_override(context.world, context.interaction, record.entity, shown);
}

// Changes the element in the world as well as its override: the behaviour is asked for a new
// rectangle, the size reached is measured, and the position is derived from that.
void resize_itself(core::ToolCallContext& context, const SelectState& state, const ResizeFrame& f,
                   const DragStartRecord& record, Vec2 s) {
  core::WorldContext& world = context.world;
  const Entity entity = record.entity;
  if (const auto parent = world.get<core::Parent>(entity)) {
    if (const auto up = effective_transform(world, context.interaction, parent->entity)) {
      // The parent's shown scale multiplies the child's size on screen, so it is divided out: a
      // factor of 3 under a parent scaled by 2 leaves 1.5. A scale near zero is passed over to
      // avoid dividing by it.
      if (std::abs(up->scale.x) > negligible_scale) s.x /= up->scale.x;
      if (std::abs(up->scale.y) > negligible_scale) s.y /= up->scale.y;
    }
  }
  const auto size = state.start_sizes.find(entity);
  // Without a recorded start size there is nothing to scale from, and the element gets neither a
  // new size nor an override.
  if (size == state.start_sizes.end()) return;
  const Vec2 start_size = size->second;
  const float w = std::max(s.x * start_size.x, 1.0f);
  const float h = std::max(s.y * start_size.y, 1.0f);
  core::Rect target;
  // The side on the anchor stays put: with the anchor at 300 on the right and a width of 120, the
  // target runs from 180 to 300.
  target.min_x = f.anchor_right ? f.anchor.x - w : f.anchor.x;
  target.min_y = f.anchor_bottom ? f.anchor.y - h : f.anchor.y;
  target.max_x = target.min_x + w;
  target.max_y = target.min_y + h;
  // Here both extents change though one edge is dragged, so the other axis is spread evenly about
  // the frame's centre: centre 100 and height 60 give 70 to 130.
  if (f.all_lock_aspect && !is_corner(f.handle)) {
    const Vec2 c = f.axes.centre;
    if (is_side_edge(f.handle)) {
      target.min_y = c.y - h / 2.0f;
      target.max_y = c.y + h / 2.0f;
    } else {
      target.min_x = c.x - w / 2.0f;
      target.max_x = c.x + w / 2.0f;
    }
  }
  (void)core::behavior_resize_to_rect(context.behaviors, world, entity, target, f.axes_code);

  Vec2 k = s;
  // Read after the resize call, so a size the behaviour has limited sets the factor. If 100 was to
  // become 50 but the box is 80 wide, k.x is 0.8 and the position fits the real size. Without a
  // box the requested factors stand.
  if (const auto bounds = world.get<core::BoundingBox>(entity)) {
    k = Vec2{std::max(bounds->max.x - bounds->min.x, 1.0f) / std::max(start_size.x, 1.0f),
             std::max(bounds->max.y - bounds->min.y, 1.0f) / std::max(start_size.y, 1.0f)};
  }
  core::Transform shown = record.world;
  shown.position = scaled_position(f, record, k, Vec2{k.x * record.center_offset.x, k.y * record.center_offset.y});
  set_world_transform_override(world, context.interaction, entity, shown);

  // The element's own Transform follows at once, in its parent's space like the override.
  const auto local = context.interaction.transform_override(entity);
  auto transform = world.get_mut<core::Transform>(entity);
  if (!local) return;
  // Must be taken before the write below, or the distance for the group members would come out as
  // zero.
  const Vec2 before = transform ? transform->position : record.start.position;
  const Vec2 moved = local->position - before;
  if (transform) {
    transform->position = local->position;
    transform.reset();
    world.changes.mark_changed<core::Transform>(entity);
  }
  // Members are shifted by the step since the last update, not from a start value: a group going
  // from 10 to 14 and then 17 adds 4 and then 3. Steps of up to 0.001 are not passed on.
  if (moved.x * moved.x + moved.y * moved.y <= 0.000001f || !world.get<core::Group>(entity)) return;
  if (const auto members = group_member_entities(world, entity)) {
    for (const Entity member : *members) {
      auto member_transform = world.get_mut<core::Transform>(member);
      if (!member_transform) continue;
      member_transform->position = member_transform->position + moved;
      member_transform.reset();
      world.changes.mark_changed<core::Transform>(member);
    }
  }
}

std::vector<core::PreviewItem> resize_elements(core::ToolCallContext& context, SelectState& state,
                                               std::uint8_t handle, const core::BoundsTree* index) {
  std::vector<core::PreviewItem> guides;
  // Past this check the frame can be dereferenced and the default cases of the handle switches are
  // exact.
  if (!state.start_frame || handle > 7) return guides;
  const core::WorldContext& world = context.world;
  const core::ElementBehaviors& behaviors = context.behaviors;
  const float theta = state.start_frame_rotation;

  ResizeFrame f;
  f.start = *state.start_frame;
  f.handle = handle;
  f.axes.centre = Vec2{(f.start.min_x + f.start.max_x) * 0.5f, (f.start.min_y + f.start.max_y) * 0.5f};
  f.axes.cos_a = std::cos(theta);
  f.axes.sin_a = std::sin(theta);
  f.anchor = anchor_of(handle, f.start);
  f.anchor_right = handle == 0 || handle == 6 || handle == 7;
  f.anchor_bottom = handle == 0 || handle == 1 || handle == 2;
  f.axes_code = is_corner(handle) ? 2 : (is_side_edge(handle) ? 0 : 1);
  f.now = dragged_rect(f.start, handle, f.axes.to_frame(context.input.world_position));
  // Snapping is limited to a frame that is practically unrotated; a turned frame follows the
  // pointer freely and returns no guides. It has to happen before the factors are worked out from
  // f.now.
  if (std::abs(theta) < 0.0001f) {
    ResizeSnap snap = snap_resize(context, f.now, handle, theta, index);
    f.now = apply_resize_snap(f.now, handle, snap);
    guides = std::move(snap.guides);
  }

  const auto& records = state.drag_start_records;
  // The check for an empty list matters because all_of is true when there is nothing to test.
  f.all_lock_aspect = !records.empty() && std::all_of(records.begin(), records.end(), [&](const DragStartRecord& r) {
                        return core::behavior_ratio_lock(behaviors, world, r.entity);
                      });
  const bool all_keep_aspect = std::all_of(records.begin(), records.end(), [&](const DragStartRecord& r) {
    return core::behavior_keeps_aspect_ratio(behaviors, world, r.entity);
  });
  const Vec2 s = scale_factors(f, is_corner(handle) && (all_keep_aspect || f.all_lock_aspect));

  for (const DragStartRecord& record : records) {
    if (core::behavior_uses_own_size_resize(behaviors, world, record.entity, f.axes_code)) {
      resize_itself(context, state, f, record, s);
    } else {
      resize_scaled(context, f, record, s);
    }
  }
  // Runs after the resize loop because the label scale is the inverse of the override written
  // there: a connector shown at 2 gives its labels 0.5.
  for (const DragStartRecord& record : records) {
    if (!is_connector(context, record.entity)) continue;
    const auto shown = context.interaction.transform_override(record.entity);
    const Vec2 scale = shown ? shown->scale : Vec2{1.0f, 1.0f};
    // Squared distance from a scale of (1, 1), so a difference under 0.01 counts as unscaled.
    if ((scale.x - 1.0f) * (scale.x - 1.0f) + (scale.y - 1.0f) * (scale.y - 1.0f) < 0.0001f) continue;
    // Labels keep their size.
    const Vec2 inverse{std::abs(scale.x) > negligible_scale ? 1.0f / scale.x : 1.0f,
                       std::abs(scale.y) > negligible_scale ? 1.0f / scale.y : 1.0f};
    override_connector_children(context, state, record.entity, [inverse](core::Transform& t) { t.scale = inverse; });
  }
  return guides;
}

// The frame preview follows the transformed elements; a multi-selection keeps the gesture's angle.
void refresh_frame(core::ToolCallContext& context, const SelectState& state) {
  // A copy, so the list stays the same while the calls below work on the context it came from.
  const std::vector<Entity> selection = context.interaction.selection;
  if (selection.size() < 2 || std::holds_alternative<drag_mode::None>(state.drag_mode)) {
    refresh_selection_chrome(context, selection);
    return;
  }
  const float angle =
      std::holds_alternative<drag_mode::Rotate>(state.drag_mode) ? state.frame_rotation : state.start_frame_rotation;
  std::vector<Entity> counted;
  for (const Entity entity : selection) {
    if (core::behavior_joins_selection_bounds(context.behaviors, context.world, entity)) counted.push_back(entity);
  }
  // If no selected element joins the selection bounds, the whole selection is measured, so the
  // union is not taken over an empty list.
  const auto box = rotated_bounds_union(context, counted.empty() ? selection : counted, angle);
  refresh_selection_chrome(context, selection, angle, box);
}

}  // namespace

void SelectTool::update_transform_gesture(core::ToolCallContext& context, SelectState& state) {
  Vec2 delta = context.input.world_position - state.press_world;
  std::vector<core::PreviewItem> guides;
  if (std::holds_alternative<drag_mode::Move>(state.drag_mode)) {
    guides = snap_move(context, state, delta, *clock_, snap_index_);
    // Each axis snaps on its own, and the offset comes on top of the raw pointer distance; an axis
    // without a snap keeps that distance. This must precede move_elements, which takes the final
    // delta.
    if (state.move_snap_x) delta.x += *state.move_snap_x;
    if (state.move_snap_y) delta.y += *state.move_snap_y;
  }

  if (std::holds_alternative<drag_mode::Move>(state.drag_mode)) {
    move_elements(context, state, delta);
  } else if (const auto* resize = std::get_if<drag_mode::Resize>(&state.drag_mode)) {
    guides = resize_elements(context, state, resize->handle, snap_index_);
    clear_move_snap(state);
  } else if (std::holds_alternative<drag_mode::Rotate>(state.drag_mode)) {
    rotate_elements(context, state);
  } else {
    clear_move_snap(state);
  }

  // Has to follow the branch above: it uses the new overrides and, for a rotation, the frame angle
  // that rotate_elements has just stored.
  refresh_frame(context, state);
  if (!guides.empty()) {
    auto& items = context.interaction.preview_items;
    // Guides are appended to the preview items already present, and their contents are moved out
    // of the local list.
    items.insert(items.end(), std::make_move_iterator(guides.begin()), std::make_move_iterator(guides.end()));
    context.interaction.needs_redraw = true;
  }
  // Plug-ins are called last, when the overrides, frame and guides of this move are in place.
  if (std::holds_alternative<drag_mode::Move>(state.drag_mode) && context.plugins != nullptr) {
    core::plugins_drag_preview(*context.plugins, context);
  }
}

}  // namespace quillmere::renderer
