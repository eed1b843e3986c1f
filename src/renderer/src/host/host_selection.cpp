/*
 * Measures the frame around selected elements, changes what is selected or edited, reports it to
 * the interface as events, and keeps each group's member list and box up to date. The selecting
 * methods write the selection and its preview items into the shared interaction state, then queue
 * an event with the bounds from selection_bounds. That state is borrowed in short scopes and
 * released before any step that borrows it again. Completing an event's payload first resolves its
 * items to entities and adds plug-in properties, then adds the bounds. Group upkeep works apart
 * from this, measuring members in the group's own local space.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/interaction/edited_entities.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/host/selection_info.hpp"
#include "quillmere/renderer/tools/frame_cache.hpp"
#include "quillmere/utils/log.hpp"
#include "selection_payload.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;

// Rotations that differ by no more than this count as one.
constexpr float common_rotation_tolerance = 1e-4f;
// The screen reports a single element's own tilt only beyond this.
constexpr float screen_rotation_threshold = 0.001f;

bool is_live(const core::WorldContext& world, core::Entity entity) { return world.world.contains(entity); }

// One candidate for the selection frame, paired with its behaviour so that selection_bounds need
// not look it up again.
struct Framed {
  core::Entity entity;
  const core::ElementBehavior* behavior;  // null when none matches
  // Worked out only for selections of several elements; a lone element or the members of a lone
  // group keep the default and are framed regardless.
  bool joins = true;
};

// The entities whose rectangles make up the selection frame of `entities`, each with its behaviour, found
// once: the frame of a large selection is computed on every selection change.
std::vector<Framed> framed_entities(const core::WorldContext& world, const core::ElementBehaviors& behaviors,
                                    std::span<const core::Entity> entities) {
  std::vector<Framed> framed;
  if (entities.size() == 1) {
    const core::Entity only = entities.front();
    // A lone element stands for itself, while a lone group is framed by its members. A group
    // without a member list falls back to standing for itself.
    if (!world.world.has<core::Group>(only)) return {Framed{only, behaviors.find(world, only)}};
    const auto members = world.get<core::GroupMembers>(only);
    if (!members) return {Framed{only, behaviors.find(world, only)}};
    for (const core::Entity member : members->members) {
      // Entries that no longer carry the membership component are passed over, so a stale list
      // does not widen the frame. If none remain the result is empty, and selection_bounds answers
      // nothing.
      if (world.world.has<core::GroupMember>(member)) framed.push_back(Framed{member, behaviors.find(world, member)});
    }
    return framed;
  }
  framed.reserve(entities.size());
  std::size_t joining = 0;
  for (const core::Entity entity : entities) {
    const core::ElementBehavior* behavior = behaviors.find(world, entity);
    // An element without a behaviour, or whose behaviour gives no answer, counts as joining.
    const bool joins = behavior == nullptr || behavior->joins_selection_bounds(world, entity).value_or(true);
    framed.push_back(Framed{entity, behavior, joins});
    if (joins) ++joining;
  }
  // Connectors bound at both ends drop out beside other elements, but a selection of only such elements
  // is still framed by all of them.
  if (joining != 0 && joining != framed.size()) std::erase_if(framed, [](const Framed& f) { return !f.joins; });
  return framed;
}

// Whether the select tool's cached frame describes exactly these elements.
bool cache_lists(const FrameCache& cache, std::span<const core::Entity> entities) {
  // The differing size settles most mismatches before anything is allocated.
  if (cache.ids.size() != entities.size()) return false;
  std::vector<std::uint64_t> ids;
  ids.reserve(entities.size());
  for (const core::Entity entity : entities) ids.push_back(entity.to_bits());
  // Sorting makes the order of selection irrelevant. The comparison is element by element, so it
  // can match only while the cache holds its ids in ascending order.
  std::sort(ids.begin(), ids.end());
  return ids == cache.ids;
}

// The smallest box around all corners of the given rectangles, measured in axes turned by
// frame_rotation. The result is in those turned axes, not in world coordinates, unless the
// rotation is zero. An empty input would give an inverted box of extreme values, so
// selection_bounds returns before calling it with none.
core::Rect corner_box(std::span<const core::OrientedRect> kept, float frame_rotation) {
  constexpr float big = std::numeric_limits<float>::max();
  const float fc = std::cos(frame_rotation);
  const float fs = std::sin(frame_rotation);
  float lo_x = big, lo_y = big, hi_x = -big, hi_y = -big;
  for (const core::OrientedRect& oriented : kept) {
    const core::Rect& r = oriented.rect;
    const float cx = (r.min_x + r.max_x) * 0.5f;
    const float cy = (r.min_y + r.max_y) * 0.5f;
    const float hw = (r.max_x - r.min_x) * 0.5f;
    const float hh = (r.max_y - r.min_y) * 0.5f;
    const float c = std::cos(oriented.angle);
    const float s = std::sin(oriented.angle);
    // Each corner is taken relative to the rectangle's centre, turned by its own angle and moved
    // back. A 2 by 2 square centred on the origin and turned by 45 degrees reaches about 1.414
    // along each axis, not 1.
    for (const auto& [x, y] : {std::pair{-hw, -hh}, std::pair{hw, -hh}, std::pair{hw, hh}, std::pair{-hw, hh}}) {
      const float px = c * x - s * y + cx;
      const float py = s * x + c * y + cy;
      // Into the frame's turned axes (the identity for an unturned frame).
      const float tx = fc * px + fs * py;
      const float ty = fc * py - fs * px;
      lo_x = std::min(lo_x, tx);
      lo_y = std::min(lo_y, ty);
      hi_x = std::max(hi_x, tx);
      hi_y = std::max(hi_y, ty);
    }
  }
  return core::Rect{lo_x, lo_y, hi_x, hi_y};
}

}  // namespace

// Answers an axis-aligned world box. The oriented rectangles are gathered first, then one of three
// routes is taken: elements sharing a rotation get a tight turned frame that is boxed afterwards,
// mixed rotations use the select tool's cached frame when it covers the same elements, and
// otherwise the corners are boxed directly.
std::optional<core::Rect> Host::selection_bounds(std::span<const core::Entity> entities) const {
  const core::ElementBehaviors& behaviors = plugin_registry->behaviors;
  const std::vector<Framed> framed = framed_entities(world, behaviors, entities);

  std::vector<core::OrientedRect> kept;
  kept.reserve(framed.size());
  std::optional<FrameCache> cache;
  {
    auto state = interaction.borrow();
    for (const Framed& f : framed) {
      if (f.behavior == nullptr) continue;  // no behaviour, no oriented bounds
      const auto transform = core::world_transform(*state, world, f.entity);
      // Without a transform from the interaction state and world, the behaviour measures the
      // element by itself. With one, a stored bounding box is needed too, and an element lacking
      // it adds nothing to the frame.
      if (!transform) {
        if (const auto oriented = core::behavior_oriented_bounds(behaviors, world, f.entity)) kept.push_back(*oriented);
        continue;
      }
      const auto bounds = world.get<core::BoundingBox>(f.entity);
      if (!bounds) continue;
      const core::BoundingBox box = *bounds;
      kept.push_back(f.behavior->oriented_bounds(*transform, box, world, f.entity));
    }
    // Copied out because it is used after the borrow of the interaction state has ended.
    if (const FrameCache* found = frame_cache(*state)) cache = *found;
  }
  // Needed before the front element is read below.
  if (kept.empty()) return std::nullopt;

  // Every angle is compared with the first, not with its neighbour, so small differences cannot
  // add up. Angles 0.5 and 0.50005 share the rotation 0.5; angles 0.5 and 0.6 do not, and the
  // rotation falls back to 0.
  const float first = kept.front().angle;
  const bool common = std::all_of(kept.begin(), kept.end(), [&](const core::OrientedRect& oriented) {
    return std::abs(oriented.angle - first) <= common_rotation_tolerance;
  });
  const float rotation = common ? first : 0.0f;
  // The cache is checked against the entities the caller passed, not the framed list, from which
  // connectors may have been dropped or in which a group is replaced by its members.
  if (!common && cache && cache_lists(*cache, entities)) {
    return rotated_rect_aabb(core::Rect{cache->rect[0], cache->rect[1], cache->rect[2], cache->rect[3]},
                             cache->rotation);
  }
  if (std::abs(rotation) < common_rotation_tolerance) return corner_box(kept, 0.0f);

  // The tight frame in the common rotation, then the axis box around it.
  const core::Rect turned = corner_box(kept, rotation);
  // The centre is turned back into world axes while the half sizes stay as they are, which gives
  // the unturned rectangle about the true centre. For a quarter turn and a turned box from (0, 0)
  // to (4, 2), the centre (2, 1) becomes (-1, 2) and the rectangle passed on runs from (-3, 1) to
  // (1, 3).
  const float hx = (turned.max_x - turned.min_x) * 0.5f;
  const float hy = (turned.max_y - turned.min_y) * 0.5f;
  const float tx = turned.min_x + hx;
  const float ty = turned.min_y + hy;
  const float c = std::cos(rotation);
  const float s = std::sin(rotation);
  const float cx = c * tx - s * ty;
  const float cy = s * tx + c * ty;
  return rotated_rect_aabb(core::Rect{cx - hx, cy - hy, cx + hx, cy + hy}, rotation);
}

// Gives the element's rectangle before its rotation; the angle is dropped, so for a turned element
// this is not the box it covers in the world. A transform override held in the interaction state
// takes precedence over the stored transform.
std::optional<core::Rect> Host::entity_bounds(core::Entity entity) const {
  const auto override_transform = interaction.borrow()->transform_override(entity);
  const auto oriented =
      override_transform
          ? core::behavior_oriented_bounds_with(plugin_registry->behaviors, world, entity, *override_transform)
          : core::behavior_oriented_bounds(plugin_registry->behaviors, world, entity);
  if (!oriented) return std::nullopt;
  return oriented->rect;
}

// The union of the members' world boxes expressed in the group's local space, by undoing its
// position, then rotation, then scale. Dead members and those without bounds are skipped; when
// none are left there is no result, which callers must tell apart from an empty box.
std::optional<core::Rect> Host::group_member_bounds(core::Entity group) const {
  const auto members = world.get<core::GroupMembers>(group);
  if (!members) return std::nullopt;
  core::Transform frame;
  if (const auto transform = world.get<core::Transform>(group)) frame = *transform;
  const float px = frame.position.x;
  const float py = frame.position.y;
  // A scale that is all but zero would blow the members up to infinity: it counts as none.
  const float sx = std::abs(frame.scale.x) < 1e-4f ? 1.0f : frame.scale.x;
  const float sy = std::abs(frame.scale.y) < 1e-4f ? 1.0f : frame.scale.y;
  const float a = frame.rotation;
  // With unit scale and no rotation the inverse is a mere subtraction, so the four corners need
  // not be mapped one by one.
  const bool plain = frame.scale.x == 1.0f && frame.scale.y == 1.0f && std::abs(a) < 1e-4f;
  const float c = std::cos(a);
  const float s = std::sin(a);

  std::optional<core::Rect> united;
  for (const core::Entity member : members->members) {
    if (!is_live(world, member)) continue;
    const auto box = core::behavior_world_bounds(plugin_registry->behaviors, world, member);
    if (!box) continue;
    core::Rect local;
    if (plain) {
      local = core::Rect{box->min_x - px, box->min_y - py, box->max_x - px, box->max_y - py};
    } else {
      constexpr float big = std::numeric_limits<float>::max();
      local = core::Rect{big, big, -big, -big};
      // All four corners are needed because a rotation or a negative scale can change which of
      // them is the extreme. With position (10, 20), scale 2 and no rotation, a box from (14, 24)
      // to (18, 30) becomes (2, 2) to (4, 5).
      for (const auto& [x, y] : {std::pair{box->min_x, box->min_y}, std::pair{box->max_x, box->min_y},
                                std::pair{box->max_x, box->max_y}, std::pair{box->min_x, box->max_y}}) {
        const float dx = x - px;
        const float dy = y - py;
        const float lx = (c * dx + s * dy) / sx;
        const float ly = (c * dy - s * dx) / sy;
        local = core::Rect{std::min(local.min_x, lx), std::min(local.min_y, ly), std::max(local.max_x, lx),
                           std::max(local.max_y, ly)};
      }
    }
    united = united ? core::Rect{std::min(united->min_x, local.min_x), std::min(united->min_y, local.min_y),
                                 std::max(united->max_x, local.max_x), std::max(united->max_y, local.max_y)}
                    : local;
  }
  return united;
}

std::optional<json> Host::entity_components_json(core::Entity entity) const {
  // Without a registry nothing can be serialised, and the caller gets no value rather than an
  // empty set of components.
  if (!component_registry) return std::nullopt;
  const std::vector<json> components = component_registry->serialize_entity(world, entity);
  return components_by_type(components);
}

bool Host::selection_claimed_by_plugin() const {
  const std::vector<core::Entity> selection = selected_entities();
  return core::plugins_suppress_selection_update(plugin_registry->plugins, world, selection);
}

void Host::emit_selection_event(std::string_view reason) {
  const std::vector<core::Entity> selection = selected_entities();
  // An empty selection sends nothing from here, so code that clears the selection has to queue its
  // own "toolbar_hide" event, as prune_selection does.
  if (selection.empty()) return;
  const auto bounds = selection_bounds(selection);
  queue_event(selection_info(world, *plugin_registry, selection, bounds, reason));
}

// Unlike emit_selection_event, this completes the payload itself, under the name
// "selection_update", and puts the event straight on the queue without passing through
// queue_event.
void Host::emit_selection_update(std::string_view reason) {
  const std::vector<core::Entity> selection = selected_entities();
  if (selection.empty()) return;
  const auto bounds = selection_bounds(selection);
  core::UiEvent event = selection_info(world, *plugin_registry, selection, bounds, reason);
  event.name = "selection_update";
  selection_event_payload(event);
  event_queue.push_back(std::move(event));
}

void Host::emit_viewport_event(bool interactive) {
  const Camera& camera = view_.camera();
  queue_event(core::UiEvent{
      "viewport", json{{"x", camera.x}, {"y", camera.y}, {"zoom", camera.zoom}, {"interactive", interactive}}});
}

namespace {

// The entity an item of a selection payload names: its wire id's element, else (at or above 2^32) the id's
// own bits; none for an id below 2^32 that no element has.
std::optional<core::Entity> resolve_item(const core::WorldContext& world, const json& item) {
  const auto id = item.find("id");
  // Only an id stored as an unsigned JSON number is accepted. A string, a fraction or a value held
  // as a signed integer names nothing, even when it is positive.
  if (id == item.end() || !id->is_number_unsigned()) return std::nullopt;
  const auto bits = id->get<std::uint64_t>();
  if (const auto mapped = world.entity_for_wire_id(bits)) return mapped;
  return core::Entity::from_bits(bits);
}

// Reads the text's world box from a plug-in's properties. The first of the two paths that exists
// decides: if its box is incomplete or not numeric the answer is none, and the second path is not
// tried.
std::optional<core::Rect> text_world_bounds(const json& properties) {
  const json* found = nullptr;
  for (const char* pointer : {"/text/textWorldBounds", "/frameText/textWorldBounds"}) {
    const json::json_pointer path(pointer);
    if (properties.contains(path)) {
      found = &properties.at(path);
      break;
    }
  }
  if (found == nullptr) return std::nullopt;
  float values[4];
  int at = 0;
  for (const char* pointer : {"/min/x", "/min/y", "/max/x", "/max/y"}) {
    const json::json_pointer path(pointer);
    if (!found->contains(path) || !found->at(path).is_number()) return std::nullopt;
    values[at++] = static_cast<float>(found->at(path).get<double>());
  }
  return core::Rect{values[0], values[1], values[2], values[3]};
}

// Fills in each item's plug-in, properties and type; answers the entities the items name, in item order.
std::vector<core::Entity> complete_selection_items(const Host& host, json& payload) {
  const core::WorldContext& world = host.world;
  const core::PluginRegistry* plugin_registry = host.plugin_registry.get();
  const Camera& camera = host.camera();
  std::vector<core::Entity> resolved;
  if (payload.is_object()) {
    const auto items = payload.find("selection");
    if (items != payload.end() && items->is_array()) {
      resolved.reserve(items->size());
      for (json& item : *items) {
        if (!item.is_object()) continue;
        const auto entity = resolve_item(world, item);
        if (!entity) continue;
        // Recorded before the checks below, so an item that arrives already filled in still counts
        // towards the bounds.
        resolved.push_back(*entity);
        if (!item.contains("entity_type")) {
          if (auto name = entity_type_name(world, *plugin_registry, *entity)) item["entity_type"] = std::move(*name);
        }
        // Existing properties mark the item as filled in: its plug-in, text bounds and properties
        // are left as they came.
        if (item.contains("ui")) continue;

        const core::ElementPlugin* owner = plugin_registry->plugin_for_entity(world, *entity);
        if (owner != nullptr) {
          item["plugin"] = std::string(owner->kind());
          if (auto properties = owner->properties(world, *entity)) {
            // The text box has to be read before the properties are moved into the item on the
            // line after this block.
            if (const auto text = text_world_bounds(*properties)) {
              item["text_screen_bounds"] = screen_rect_json(camera, *text);
            }
            item["ui"] = std::move(*properties);
          }
        } else if (world.world.has<core::Group>(*entity)) {
          item["plugin"] = "group";
        }

        // Made only when some other plug-in has properties: most items get none.
        json others;
        for (const core::ElementPlugin& plugin : plugin_registry->plugins) {
          if (owner != nullptr && plugin.kind() == owner->kind()) continue;
          const auto properties = plugin.properties(world, *entity);
          if (!properties || !properties->is_object()) continue;
          // Among the other plug-ins a later one replaces an earlier one's value for the same key.
          // The first assignment also turns the null value into an object.
          for (const auto& [key, value] : properties->items()) others[key] = value;
        }
        // Still null when no other plug-in offered an entry, hence the type check before the
        // emptiness check.
        if (!others.is_object() || others.empty()) continue;
        const auto ui = item.find("ui");
        // Owner properties {a: 1} with others {a: 2, b: 3} end as {a: 1, b: 3}. If the item has no
        // properties object to merge into, the others become its properties.
        if (ui != item.end() && ui->is_object()) {
          // The owner's own entries win.
          for (auto& [key, value] : others.items()) {
            if (!ui->contains(key)) (*ui)[key] = std::move(value);
          }
        } else {
          item["ui"] = std::move(others);
        }
      }
    }
  }

  return resolved;
}

// The bounds of the selection and, for a single element, its rotation on screen.
void put_selection_bounds(const Host& host, json& payload, std::span<const core::Entity> resolved,
                          const std::optional<core::Rect>& bounds) {
  if (!bounds || !payload.is_object()) return;
  const core::WorldContext& world = host.world;
  const Camera& camera = host.camera();
  payload["overall_bounds"] = rect_json(*bounds);
  payload["screen_bounds"] = screen_rect_json(camera, *bounds);
  // The rotation describes one element, so it is left out when the items resolve to none or to
  // several.
  if (resolved.size() != 1) return;
  const core::Entity only = resolved.front();
  std::optional<core::Transform> transform;
  {
    auto state = host.interaction.borrow();
    transform = core::world_transform(*state, world, only);
  }
  const auto oriented = transform
                            ? core::behavior_oriented_bounds_with(host.plugin_registry->behaviors, world, only, *transform)
                            : core::behavior_oriented_bounds(host.plugin_registry->behaviors, world, only);
  if (oriented && std::abs(oriented->angle) > screen_rotation_threshold) {
    // JSON has no infinity, so an infinite angle is written as null. A NaN angle never gets here,
    // since its comparison with the threshold is false.
    payload["screen_rotation"] = std::isfinite(oriented->angle) ? json(static_cast<double>(oriented->angle)) : json();
    payload["screen_bounds_unrotated"] = screen_rect_json(camera, oriented->rect);
  }
}

}  // namespace

// For callers that have already measured the selection: the bounds are taken as given, and must
// belong to the elements the payload's items name.
void complete_selection_payload(const Host& host, core::UiEvent& event, const std::optional<core::Rect>& bounds) {
  if (!event.payload) return;
  const std::vector<core::Entity> resolved = complete_selection_items(host, *event.payload);
  put_selection_bounds(host, *event.payload, resolved, bounds);
}

void Host::selection_event_payload(core::UiEvent& event) const {
  if (!event.payload) return;
  const std::vector<core::Entity> resolved = complete_selection_items(*this, *event.payload);
  // Measured from the entities the items resolved to rather than from the current selection, so
  // the event stays consistent with its own items.
  put_selection_bounds(*this, *event.payload, resolved, selection_bounds(resolved));
}

// Replaces the selection with those of the given entities that are still live, in the order
// passed. An empty result clears the selection and its preview and reports "toolbar_hide".
void Host::select_entities(std::span<const core::Entity> entities) {
  std::vector<core::Entity> kept;
  for (const core::Entity entity : entities) {
    if (is_live(world, entity)) kept.push_back(entity);
  }
  // Has to come before the mutable borrow below, because selection_bounds borrows the interaction
  // state itself.
  const auto bounds = selection_bounds(kept);
  {
    auto state = interaction.borrow_mut();
    state->clear_preview_items();
    state->selection = kept;
    if (bounds) {
      state->push_preview_item(
          core::preview::SelectionFrame{3, false, bounds->min_x, bounds->min_y, bounds->max_x, bounds->max_y, 0.0f, false, {}});
    }
  }
  queue_event(selection_info(world, *plugin_registry, kept, bounds, kept.empty() ? "toolbar_hide" : "toolbar_show"));
  request_render();
}

// Replaces the selection with one element, or clears it when given none. The preview frame follows
// the element's own rotation, while the event carries the axis-aligned bounds from
// selection_bounds. An element without oriented bounds is still selected, only without a frame.
void Host::select_single(std::optional<core::Entity> entity) {
  // An element that no longer exists selects nothing rather than a frame for a ghost.
  if (entity && !is_live(world, *entity)) entity.reset();
  const core::ElementBehaviors& behaviors = plugin_registry->behaviors;
  {
    auto state = interaction.borrow_mut();
    state->clear_preview_items();
    state->selection.clear();
    if (entity) {
      state->selection.push_back(*entity);
      if (const auto oriented = core::behavior_oriented_bounds(behaviors, world, *entity)) {
        // These defaults stand for a read-only host. Otherwise the behaviour picks the handle
        // mode, and rotation is offered only when that mode is not 3 and the element does not
        // carry NoRotation.
        std::uint8_t handles = 3;
        bool rotate = false;
        if (!read_only) {
          handles = core::behavior_handle_mode(behaviors, world, *entity);
          rotate = !world.world.has<core::NoRotation>(*entity) && handles != 3;
        }
        const core::Rect& r = oriented->rect;
        state->push_preview_item(
            core::preview::SelectionFrame{handles, rotate, r.min_x, r.min_y, r.max_x, r.max_y, oriented->angle, false, {}});
      }
    }
  }
  std::vector<core::Entity> selection;
  if (entity) selection.push_back(*entity);
  const auto bounds = selection_bounds(selection);
  queue_event(
      selection_info(world, *plugin_registry, selection, bounds, entity ? "toolbar_show" : "toolbar_hide"));
  request_render();
}

// Drops entities that have left the world from the selection and reports only if something was
// dropped. Survivors are announced with fresh bounds; an emptied selection loses its preview items
// and hides the toolbar.
void Host::prune_selection() {
  if (interaction.borrow()->selection.empty()) return;
  bool changed = false;
  bool left = false;
  {
    auto state = interaction.borrow_mut();
    const std::size_t before = state->selection.size();
    std::erase_if(state->selection, [&](core::Entity entity) { return !is_live(world, entity); });
    // The outcome is carried out of the block in two flags because emitting the event reads the
    // interaction state again, which must wait until this borrow is released.
    changed = state->selection.size() != before;
    left = !state->selection.empty();
    if (changed && !left) state->clear_preview_items();
  }
  if (!changed) return;
  if (left) {
    emit_selection_event("toolbar_show");
  } else {
    queue_event(selection_info(world, *plugin_registry, {}, std::nullopt, "toolbar_hide"));
  }
}

void Host::end_editing() {
  // A copy, so that no borrow is held while the behaviours run.
  const std::vector<core::Entity> editing = interaction.borrow()->editing_entities;
  for (const core::Entity entity : editing) {
    core::behavior_end_editing(plugin_registry->behaviors, world, entity);
    core::note_editing_ended(world, entity);
  }
  auto state = interaction.borrow_mut();
  // With nothing being edited no redraw is asked for.
  if (state->editing_entities.empty()) return;
  state->editing_entities.clear();
  state->needs_redraw = true;
}

// Ends editing on the selected elements only; elements edited outside the selection remain in the
// list. With A and B selected and B and C being edited, the behaviours of A and B are called, the
// end is noted for B alone, and C stays listed.
void Host::run_selection_behavior_hook() {
  std::vector<core::Entity> selection;
  std::vector<core::Entity> editing;
  {
    const auto state = interaction.borrow();
    selection = state->selection;
    editing = state->editing_entities;
  }
  const auto selected = [&](core::Entity entity) { return std::ranges::find(selection, entity) != selection.end(); };
  for (const core::Entity entity : selection) {
    core::behavior_end_editing(plugin_registry->behaviors, world, entity);
    if (std::ranges::find(editing, entity) != editing.end()) core::note_editing_ended(world, entity);
  }
  auto state = interaction.borrow_mut();
  std::erase_if(state->editing_entities, selected);
  state->needs_redraw = true;
}

// Makes the element the sole one selected and edited. The order matters: the hook looks at the old
// selection, so it runs before select_single replaces it; end_editing then covers edited elements
// outside that selection; and the new editing starts only once the old has ended.
void Host::edit_element_alone(core::Entity element) {
  run_selection_behavior_hook();
  end_editing();
  select_single(element);
  const auto bounds = entity_bounds(element);
  // Editing begins at the middle of the element's rectangle, or at the origin when it has no
  // bounds.
  const core::Vec2 point = bounds ? core::Vec2{(bounds->min_x + bounds->max_x) * 0.5f,
                                               (bounds->min_y + bounds->max_y) * 0.5f}
                                  : core::Vec2{};
  core::behavior_begin_editing(plugin_registry->behaviors, world, element, point);
  {
    auto state = interaction.borrow_mut();
    state->push_editing_entity(element);
    state->needs_redraw = true;
  }
  // Sent after the element is listed as edited, so that the payload is built from the new state.
  emit_selection_update("interactive_changed");
  request_render();
}

// Gives a group its first bounding box. An existing box is left alone even if members have moved;
// maintain_groups does the refreshing.
void Host::ensure_group_bounds(core::Entity group) {
  if (!world.get<core::Group>(group) || world.get<core::BoundingBox>(group)) return;
  const auto bounds = group_member_bounds(group);
  auto& log = utils::logger("quillmere_renderer::host");
  if (!bounds) {
    log.info(" host.ensure_group_bounds entity={} inserted_bounds=false", group.to_bits());
    return;
  }
  (void)world.insert_component(group, core::BoundingBox{{bounds->min_x, bounds->min_y}, {bounds->max_x, bounds->max_y}});
  log.info(" host.ensure_group_bounds entity={} inserted_bounds=true", group.to_bits());
}

// Removes the group but keeps its members, which lose their membership and are appended to the
// caller's list. Entries already in that list stay, so several groups can be collected into one.
void Host::dissolve_group(core::Entity group, std::vector<core::Entity>& members) {
  // Only a group is taken apart: any other element would be deleted without a command or an undo step.
  if (!world.world.has<core::Group>(group)) return;
  if (const auto list = world.get<core::GroupMembers>(group)) {
    // Copied because the loop removes components and the group's own list is not to be relied on
    // while the world changes.
    const std::vector<core::Entity> copy = list->members;
    for (const core::Entity member : copy) {
      if (world.world.has<core::GroupMember>(member)) (void)world.remove_component<core::GroupMember>(member);
      members.push_back(member);
    }
  }
  (void)world.despawn(group);
}

// Brings each group's member list, transform and box into line with the world, in that order,
// since the box is measured from the first two. A world without changes is left at once.
void Host::maintain_groups() {
  if (world.changes.is_clean()) return;
  // Gathered first so that components are not inserted while the query is being walked.
  std::vector<core::Entity> groups;
  for (auto [entity, members] : world.query<const core::GroupMembers>()) {
    (void)members;
    groups.push_back(entity);
  }
  for (const core::Entity group : groups) {
    // Holds a value only when some member is gone, so an intact list is not rewritten. The
    // replacement waits until the block has finished reading the old list.
    std::optional<std::vector<core::Entity>> kept;
    {
      const auto members = world.get<core::GroupMembers>(group);
      const auto gone = [&](core::Entity member) {
        return !is_live(world, member) || !world.world.has<core::GroupMember>(member);
      };
      if (std::any_of(members->members.begin(), members->members.end(), gone)) {
        kept.emplace();
        std::copy_if(members->members.begin(), members->members.end(), std::back_inserter(*kept),
                     [&](core::Entity member) { return !gone(member); });
      }
    }
    // Tidying is bookkeeping, not an edit: no change marks.
    if (kept) world.world.insert(group, core::GroupMembers{std::move(*kept)});
    if (!world.world.has<core::Transform>(group)) world.world.insert(group, core::Transform{});
    const auto bounds = group_member_bounds(group);
    // When no member can be measured, the group keeps whatever box it had.
    if (!bounds) continue;
    const core::BoundingBox box{{bounds->min_x, bounds->min_y}, {bounds->max_x, bounds->max_y}};
    bool differs = true;
    // Only a box that differs is written, so a group whose members have not moved gets no new
    // insertion.
    if (const auto current = world.get<core::BoundingBox>(group)) differs = !(*current == box);
    if (differs) (void)world.insert_component(group, box);
  }
}

// Collects the change flags of the edited elements and resets each as it is read, so one change is
// not reported twice. However many were set, at most one event follows, and none when the
// selection is empty.
void Host::report_interactive_changes() {
  const std::vector<core::Entity> editing = interaction.borrow()->editing_entities;
  bool cleared = false;
  for (const core::Entity entity : editing) {
    auto flag = world.get_mut<core::InteractiveChanged>(entity);
    if (flag && flag->changed) {
      flag->changed = false;
      cleared = true;
    }
  }
  if (cleared) emit_selection_event("interactive_changed");
}

}  // namespace quillmere::renderer
