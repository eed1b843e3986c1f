/*
 * Manages the transient state of an interaction and works out where an entity is shown. Changes to
 * previews, transform overrides, editing and raised entities set needs_redraw, which this code
 * raises but does not clear. world_transform lays that state over the stored components: an
 * override replaces an entity's own transform at any level of the parent chain, so overriding a
 * parent also affects where its children are shown.
 */
#include "quillmere/core/interaction/interaction_state.hpp"

#include <algorithm>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/world_transform.hpp"

namespace quillmere::core {

// A cursor change does not ask for a redraw.
void InteractionState::set_cursor(CursorKind new_cursor) {
  if (cursor == new_cursor) return;
  cursor = std::move(new_cursor);
}

void InteractionState::push_preview_item(PreviewItem item) {
  preview_items.push_back(std::move(item));
  needs_redraw = true;
}

void InteractionState::clear_preview_items() {
  preview_items.clear();
  needs_redraw = true;
}

// Empties the list without setting needs_redraw, unlike clear_preview_items.
void InteractionState::drain_preview_items() { preview_items.clear(); }

std::optional<Transform> InteractionState::transform_override(Entity entity) const {
  const auto found = transform_overrides.find(entity);
  if (found == transform_overrides.end()) return std::nullopt;
  return found->second;
}

void InteractionState::set_transform_override(Entity entity, const Transform& transform) {
  transform_overrides.insert_or_assign(entity, transform);
  needs_redraw = true;
}

void InteractionState::clear_transform_overrides() {
  transform_overrides.clear();
  needs_redraw = true;
}

void InteractionState::remove_tool_state(std::string_view name) {
  const auto found = tool_states.find(name);
  if (found != tool_states.end()) tool_states.erase(found);
  needs_redraw = true;
}

void InteractionState::push_editing_entity(Entity entity) {
  if (std::find(editing_entities.begin(), editing_entities.end(), entity) != editing_entities.end()) return;
  editing_entities.push_back(entity);
  needs_redraw = true;
}

std::optional<Entity> InteractionState::pop_editing_entity() {
  if (editing_entities.empty()) return std::nullopt;
  const Entity last = editing_entities.back();
  editing_entities.pop_back();
  needs_redraw = true;
  return last;
}

void InteractionState::raise_entity(Entity entity) {
  // insert reports whether the entity was new, so raising it again asks for no redraw.
  if (raised_entities.insert(entity).second) needs_redraw = true;
}

void InteractionState::reset_for_tool_switch() {
  transform_overrides.clear();
  drain_preview_items();
  selection.clear();
  editing_entities.clear();
  tool_states.clear();
  raised_entities.clear();
  set_cursor(CursorKind::Named::Default);
  needs_redraw = true;
  dragging = false;
}

std::optional<Transform> world_transform(const InteractionState& state, const WorldContext& world, Entity entity) {
  const auto shown_local = [&](Entity e) -> std::optional<Transform> {
    if (auto overridden = state.transform_override(e)) return overridden;
    if (const auto own = world.get<Transform>(e)) return *own;
    return std::nullopt;
  };

  // The chain from the entity up to its root, each with the transform it is shown with.
  detail::ParentChain chain;
  for (Entity current = entity;;) {
    auto local = shown_local(current);
    // A single ancestor with neither an override nor a transform leaves the whole result empty.
    if (!local) return std::nullopt;
    chain.push(current, *local);
    const auto parent = world.get<Parent>(current);
    if (!parent) break;
    const Entity up = parent->entity;
    // A parent link back into the chain ends the walk. With A under B and B under A, starting at A
    // gives the chain A, B, and B counts as the root.
    if (chain.contains(up)) break;
    current = up;
  }

  Transform composed = chain.back().local;
  // Runs from the root's child down to the entity: with three in the chain, i is 1 and then 0;
  // with one, the body is skipped.
  for (std::size_t i = chain.size() - 1; i-- > 0;) {
    Vec2 center{};
    // The centre comes from the parent's stored box: min (0, 0) and max (10, 4) give (5, 2).
    if (const auto bounds = world.get<BoundingBox>(chain[i + 1].entity)) {
      center = Vec2{(bounds->min.x + bounds->max.x) * 0.5f, (bounds->min.y + bounds->max.y) * 0.5f};
    }
    composed = compose_under_parent(composed, center, chain[i].local);
  }
  return composed;
}

}  // namespace quillmere::core
