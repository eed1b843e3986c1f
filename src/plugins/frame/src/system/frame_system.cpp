#include "system/frame_system.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/frame_factory.hpp"
#include "model/frame_outline.hpp"
#include "model/frame_title.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/preview_parent_only.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/pending_component_edits.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_block.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/frame/components.hpp"
#include "quillmere/plugins/frame/frame_world.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/text/panel/apply_text_property.hpp"

namespace quillmere::plugins::frame {

namespace {

using core::Entity;
using core::TypeId;
using nlohmann::json;
namespace ct = core::text;

// The title's font size, in its own screen-sized units.
constexpr float tiny_scale = 0.0001f;
constexpr float zoom_tolerance = 0.0001f;
constexpr float width_tolerance = 0.5f;
constexpr float font_tolerance = 0.01f;

bool any_marked(const core::ChangeTracker& changes, TypeId type) {
  const auto found = changes.changed_by_type.find(type);
  return found != changes.changed_by_type.end() && !found->second.empty();
}

const core::EntitySet* marked(const core::ChangeTracker& changes, TypeId type) {
  const auto found = changes.changed_by_type.find(type);
  return found == changes.changed_by_type.end() ? nullptr : &found->second;
}

// Nothing that membership depends on changed: no geometry, frame, binding, creation, despawn or forced pass.
bool quiet_board(const core::ChangeTracker& changes) {
  if (changes.structure_changed || !changes.created.empty() || !changes.despawned.empty()) return false;
  for (const TypeId type : {TypeId::of<Frame>(), TypeId::of<core::Transform>(), TypeId::of<core::BoundingBox>(),
                            TypeId::of<line_element::LineBinding>()}) {
    if (any_marked(changes, type)) return false;
  }
  return true;
}

// What the change tracker says before this run writes anything.
struct RunChanges {
  std::vector<Entity> dirty;
  // Title entities whose text box changed: their text may have to go back into the frame.
  std::vector<Entity> changed_titles;
};

RunChanges read_changes(const core::WorldContext& world) {
  const core::ChangeTracker& changes = world.changes;
  RunChanges out;
  const core::EntitySet* text_changed = marked(changes, TypeId::of<ct::TextBoxContent>());
  const auto visit = [&](Entity entity) {
    if (world.world.has<Frame>(entity)) out.dirty.push_back(entity);
    if (const auto link = world_get_frame_title_link(world, entity)) {
      if (world.world.has<Frame>(link->frame)) out.dirty.push_back(link->frame);
      if (changes.created.contains(entity) || (text_changed != nullptr && text_changed->contains(entity))) {
        out.changed_titles.push_back(entity);
      }
    }
  };
  for (const TypeId type : {TypeId::of<Frame>(), TypeId::of<core::BoundingBox>(), TypeId::of<ct::TextBoxContent>()}) {
    if (const core::EntitySet* set = marked(changes, type)) {
      for (const Entity entity : *set) visit(entity);
    }
  }
  for (const Entity entity : changes.created) visit(entity);
  const auto by_id = [](Entity a, Entity b) { return a.to_bits() < b.to_bits(); };
  std::sort(out.dirty.begin(), out.dirty.end(), by_id);
  out.dirty.erase(std::unique(out.dirty.begin(), out.dirty.end()), out.dirty.end());
  std::sort(out.changed_titles.begin(), out.changed_titles.end(), by_id);
  out.changed_titles.erase(std::unique(out.changed_titles.begin(), out.changed_titles.end()), out.changed_titles.end());
  return out;
}

bool listed(const std::vector<Entity>& list, Entity entity) {
  return std::find(list.begin(), list.end(), entity) != list.end();
}

std::vector<Entity> all_frames(const core::WorldContext& world) {
  std::vector<Entity> frames;
  world.query<const Frame>().for_each([&](Entity entity, const Frame&) { frames.push_back(entity); });
  return frames;
}

template <typename T>
std::optional<T> copy_of(const core::WorldContext& world, Entity entity) {
  if (const auto stored = world.get<T>(entity)) return *stored;
  return std::nullopt;
}

template <typename T>
void insert_when_missing(core::WorldContext& world, Entity entity) {
  if (!world.world.has<T>(entity)) (void)world.insert_component(entity, T{});
}

// The view zoom the titles are sized for; none before the host published one.
std::optional<float> view_zoom(const core::WorldContext& world) {
  if (const auto* zoom = world.resource<core::ViewZoom>()) return zoom->zoom;
  return std::nullopt;
}

// The frame's border follows its box and stroke; a border that really changed is recorded, so whatever
// draws it sees the change.
void lay_out_outline(core::WorldContext& world, Entity frame, float width, float height, const Frame& values) {
  const auto before = copy_of<core::PolylineGeometry>(world, frame);
  sync_frame_outline(world, frame, width, height, values.stroke_color, values.stroke_width, values.stroke_style);
  if (before && copy_of<core::PolylineGeometry>(world, frame) != before) {
    world.changes.mark_changed<core::PolylineGeometry>(frame);
  }
}

struct TitlePlacement {
  core::Transform transform;  // position and scale; the rotation is the title's own
  core::BoundingBox bounds;
  float screen_width = 0.0f;
};

// The title starts 40 screen pixels above the frame's top-left corner; its scale cancels the frame's and the
// zoom, so its 40-unit box and 13-unit text keep their size on screen.
TitlePlacement title_placement(float width, float height, core::Vec2 frame_scale, float zoom) {
  const float sx = std::max(frame_scale.x, tiny_scale);
  const float sy = frame_scale.y;
  const float syc = std::max(sy, tiny_scale);
  TitlePlacement placement;
  placement.transform.position = {-width / 2.0f, -height / 2.0f + sy * (-frame_title_height / (syc * zoom))};
  placement.transform.scale = {1.0f / (sx * zoom), 1.0f / (syc * zoom)};
  placement.screen_width = zoom * sx * width;
  placement.bounds = core::BoundingBox{{0.0f, 0.0f}, {placement.screen_width, frame_title_height}};
  return placement;
}

void place_title(core::WorldContext& world, Entity frame, Entity title, const TitlePlacement& placement,
                 const Frame& values) {
  // Only a different parent is written: an unchanged one would be recorded as a change on every layout.
  if (const auto parent = copy_of<core::Parent>(world, title); !parent || parent->entity != frame) {
    (void)world.insert_component(title, core::Parent{frame});
  }
  insert_when_missing<core::FixedScreenSize>(world, title);
  insert_when_missing<core::PreviewParentOnly>(world, title);
  bool moved = false;
  if (auto transform = world.get_mut<core::Transform>(title)) {
    moved = transform->position != placement.transform.position || transform->scale != placement.transform.scale;
    transform->position = placement.transform.position;
    transform->scale = placement.transform.scale;
  }
  if (moved) world.changes.mark_changed<core::Transform>(title);
  bool resized = false;
  if (auto bounds = world.get_mut<core::BoundingBox>(title)) {
    resized = *bounds != placement.bounds;
    *bounds = placement.bounds;
  }
  if (resized) world.changes.mark_changed<core::BoundingBox>(title);
  bool relayout = false;
  if (auto content = ct::text_box_content_mut(world, title)) {
    relayout = fit_frame_title_text_box(*content, placement.screen_width, values.title_color, values.title_fill_color);
  }
  if (relayout) ct::mark_text_box_content_changed(world, title);
}

// The frame's title follows a text changed outside typing: one history action from the old title to the new.
// Typing is the host's to commit (its pending edit redirected to the frame), so a title being edited or with
// an edit waiting is left alone.
void take_title_text(core::WorldContext& world, Entity frame, Entity title) {
  std::string text;
  {
    const auto content = ct::text_box_content(world, title);
    if (!content || content->is_editing || content->js_editing) return;
    text = ct::blocks_to_plain_text(content->blocks);
  }
  if (const auto* pending = world.resource<core::PendingComponentEdits>(); pending && pending->edits.contains(title)) {
    return;
  }
  std::string previous;
  {
    const auto stored = world_get_frame(world, frame);
    if (!stored) return;
    if (stored->title == text) return;
    previous = stored->title;
  }
  std::optional<json> before = serialize_frame(world, frame);
  if (before && before->is_object()) (*before)["title"] = previous;
  if (auto stored = world_get_frame_mut(world, frame)) stored->title = std::move(text);
  mark_frame_changed(world, frame);
  std::optional<json> after = serialize_frame(world, frame);
  if (!before || !after || *before == *after) return;
  std::vector<core::WorldCommand> forward;
  forward.emplace_back(core::WorldCommand::SetComponent{frame, std::move(*after)});
  std::vector<core::WorldCommand> inverse;
  inverse.emplace_back(core::WorldCommand::SetComponent{frame, std::move(*before)});
  core::push_commit_action(world, json{{"forward", core::world_commands_to_json(std::move(forward))},
                                       {"inverse", core::world_commands_to_json(std::move(inverse))}});
}

void lay_out_frame(core::WorldContext& world, Entity frame, float zoom, const std::vector<Entity>& changed_titles) {
  const auto values = copy_of<Frame>(world, frame);
  if (!values) return;
  const auto bounds = copy_of<core::BoundingBox>(world, frame);
  if (!bounds) return;
  const float width = bounds->max.x - bounds->min.x;
  const float height = bounds->max.y - bounds->min.y;
  core::Vec2 scale{1.0f, 1.0f};
  if (const auto transform = world.get<core::Transform>(frame)) scale = transform->scale;

  // A frame's border is its outline polyline; a shape border would draw a second one.
  if (world.world.has<core::Stroke>(frame)) (void)world.remove_component<core::Stroke>(frame);
  lay_out_outline(world, frame, width, height, *values);

  if (!values->title_entity) return;
  const Entity title = *values->title_entity;
  place_title(world, frame, title, title_placement(width, height, scale, zoom), *values);
  if (listed(changed_titles, title)) take_title_text(world, frame, title);
}

// The frame an element belongs to by the rules: none inside a group; a connector bound at both ends to
// elements of one frame belongs to that frame; otherwise the frame covering most of its own box.
std::optional<Entity> judged_frame(const core::WorldContext& world, Entity entity, const core::BoundingBox& bounds,
                                   const core::Transform& transform, std::optional<Entity> current,
                                   const FrameBoxes& frames) {
  if (world.world.has<core::GroupMember>(entity)) return std::nullopt;
  if (const auto binding = world.get<line_element::LineBinding>(entity); binding && binding->start && binding->end) {
    const Entity start = binding->start->target;
    const Entity end = binding->end->target;
    const auto s = frame_of_element(world, start, frames);
    const auto t = frame_of_element(world, end, frames);
    if (s && t && *s == *t) return s;
  }
  return frames.frame_for(core::transformed_aabb(bounds, transform), current);
}

struct MembershipChange {
  Entity element;
  std::optional<Entity> left;  // the frame it belonged to
  std::optional<Entity> joined;
};

void apply_membership_change(core::WorldContext& world, const MembershipChange& change) {
  if (change.joined) {
    (void)world.insert_component(change.element, FrameContent{*change.joined});
    (void)world.insert_component(change.element, core::Follower{*change.joined});
    return;
  }
  if (world.world.has<FrameContent>(change.element)) (void)world.remove_component<FrameContent>(change.element);
  // A leader set since it joined (anything but the frame it leaves) is not the frame's to take away.
  bool follows_left = false;
  if (const auto follower = world.get<core::Follower>(change.element)) {
    follows_left = change.left && follower->leader == *change.left;
  }
  if (follows_left) (void)world.remove_component<core::Follower>(change.element);
}

}  // namespace

bool fit_frame_title_text_box(ct::TextBoxContent& content, float screen_width, const utils::Color& title_color,
                              const utils::Color& title_fill_color) {
  const bool was_dirty = content.layout_dirty;
  if (std::fabs(content.width - screen_width) > width_tolerance || !std::isfinite(content.width)) {
    content.width = screen_width;
    content.layout_dirty = true;
  }
  if (content.resize_mode != ct::ResizeMode::FixedFont) {
    content.resize_mode = ct::ResizeMode::FixedFont;
    content.layout_dirty = true;
  }
  if (std::fabs(content.font_size - title_font_size) > font_tolerance) {
    content.font_size = title_font_size;
    content.min_font_size = title_font_size;
    content.max_font_size = title_font_size;
    content.effective_font_size = title_font_size;
    content.layout_dirty = true;
  }
  content.height = frame_title_height;
  if (!content.overflow_clip) {
    content.overflow_clip = true;
    content.layout_dirty = true;
  }
  if (!content.single_line) {
    content.single_line = true;
    content.layout_dirty = true;
  }
  if (content.color != title_color) {
    content.color = title_color;
    content.layout_dirty = true;
  }
  const std::optional<utils::Color> wanted = title_highlight(title_fill_color);
  const std::optional<utils::Color> present = ct::style_at_position(content.blocks, 0).bg_color;
  if (wanted != present) {
    const std::size_t end = ct::blocks_to_plain_text(content.blocks).size();
    text::restyle_text_from_start(content.blocks, end, wanted);
    content.layout_dirty = true;
  }
  if (content.fill_color) {
    content.fill_color.reset();
    content.layout_dirty = true;
  }
  return !was_dirty && content.layout_dirty;
}

void FrameSystem::run(core::WorldContext& world, core::InteractionState*) {
  const core::ChangeTracker& changes = world.changes;
  const std::optional<float> zoom = view_zoom(world);
  const float zoom_value = zoom.value_or(1.0f);
  const bool zoom_moved = std::fabs(zoom_value - last_zoom_) > zoom_tolerance;
  // An idle board: nothing recorded, the zoom unchanged and every frame met already.
  if (met_frames_once_ && !zoom_moved && changes.is_clean()) return;

  const bool quiet = quiet_board(changes);
  RunChanges run_changes = read_changes(world);
  std::vector<Entity>& dirty = run_changes.dirty;

  if (zoom_moved) {
    last_zoom_ = zoom_value;
    for (const Entity frame : all_frames(world)) {
      if (!listed(dirty, frame)) dirty.push_back(frame);
    }
  }

  if (!changes.despawned.empty()) forget_despawned_frames(world);
  // A frame can only be new when a Frame was written or an entity created whole.
  if (!met_frames_once_ || any_marked(changes, TypeId::of<Frame>()) || !changes.created.empty() ||
      changes.structure_changed) {
    meet_new_frames(world, dirty);
    met_frames_once_ = true;
  }

  if (dirty.empty() && quiet) return;
  const float z = zoom ? std::max(*zoom, tiny_scale) : 1.0f;
  for (const Entity frame : dirty) lay_out_frame(world, frame, z, run_changes.changed_titles);

  if (!quiet) update_membership(world);
}

void FrameSystem::forget_despawned_frames(const core::WorldContext& world) {
  std::erase_if(known_frames_, [&](Entity frame) { return !world.world.contains(frame); });
}

void FrameSystem::meet_new_frames(core::WorldContext& world, std::vector<Entity>& dirty) {
  for (const Entity frame : all_frames(world)) {
    if (!known_frames_.insert(frame).second) continue;
    if (ensure_frame_title(world, frame) && !listed(dirty, frame)) dirty.push_back(frame);
  }
}

void FrameSystem::update_membership(core::WorldContext& world) {
  frame_boxes_.clear();
  world.query<const Frame, const core::BoundingBox, const core::Transform>().for_each(
      [&](Entity entity, const Frame&, const core::BoundingBox& bounds, const core::Transform& transform) {
        frame_boxes_.add(entity, core::transformed_aabb(bounds, transform));
      });
  frame_boxes_.index();
  if (frame_boxes_.empty()) {
    // The last frame went without its members (its making undone, or a collaborator deleting it alone):
    // what they still say of it is let go.
    std::vector<MembershipChange> released;
    world.query<const FrameContent>().for_each([&](Entity entity, const FrameContent& content) {
      released.push_back(MembershipChange{entity, content.frame, std::nullopt});
    });
    for (const MembershipChange& change : released) apply_membership_change(world, change);
    return;
  }
  ++membership_passes_;

  std::vector<MembershipChange> membership_changes;
  world.query<const core::BoundingBox, const core::Transform>().for_each(
      [&](Entity entity, const core::BoundingBox& bounds, const core::Transform& transform) {
        const core::EntityStore& store = world.world;
        if (store.has<Frame>(entity) || store.has<FrameTitleLink>(entity) || store.has<core::Parent>(entity)) return;
        std::optional<Entity> current;
        if (const auto content = world_get_frame_content(world, entity)) current = content->frame;
        const std::optional<Entity> joined = judged_frame(world, entity, bounds, transform, current, frame_boxes_);
        if (joined != current) membership_changes.push_back(MembershipChange{entity, current, joined});
      });
  for (const MembershipChange& change : membership_changes) apply_membership_change(world, change);
}

}  // namespace quillmere::plugins::frame
