/*
 * Finds the behaviour that applies to an entity and forwards each question or action to it, with a
 * fixed answer when there is none. The registry is an ordered list of matchers, and the first
 * match decides. Geometry questions first gather the behaviour, world transform and bounds, and
 * give an empty or false result if one is missing. Calls that hand a behaviour a mutable world
 * hold it by shared pointer for as long as they run. The two resize functions at the end turn size
 * changes into scale factors or into a new size with a cleaned-up scale.
 */
#include "quillmere/core/plugins/element_behaviors.hpp"

#include <algorithm>
#include <cmath>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"

namespace quillmere::core {

// Adds an entry with the lowest priority: it is reached only by entities that no earlier entry
// matches.
void ElementBehaviors::push_back(EntityMatcher matcher, std::shared_ptr<const ElementBehavior> behavior) {
  entries_.push_back(Entry{std::move(matcher), std::move(behavior)});
}

// Puts the entry ahead of all present ones, so it overrides them for each entity it matches. Of
// two entries pushed to the front, the later one wins.
void ElementBehaviors::push_front(EntityMatcher matcher, std::shared_ptr<const ElementBehavior> behavior) {
  entries_.insert(entries_.begin(), Entry{std::move(matcher), std::move(behavior)});
}

// The pointer is borrowed from the registry and is valid only while something still owns the
// behaviour; null means that no entry matched.
const ElementBehavior* ElementBehaviors::find(const WorldContext& world, Entity entity) const {
  for (const auto& entry : entries_) {
    // Entries without a behaviour or without a matcher are passed over, since calling an empty
    // matcher would fail.
    if (entry.behavior && entry.matcher && entry.matcher(world, entity)) return entry.behavior.get();
  }
  return nullptr;
}

// Same search as find, but the caller becomes a co-owner, so the behaviour stays alive even if its
// entry is removed or replaced during the call.
std::shared_ptr<const ElementBehavior> ElementBehaviors::find_shared(const WorldContext& world, Entity entity) const {
  for (const auto& entry : entries_) {
    if (entry.behavior && entry.matcher && entry.matcher(world, entity)) return entry.behavior;
  }
  return nullptr;
}

namespace {

// The behaviour with the entity's world transform and bounds, or none when any of the three is missing.
struct Geometry {
  // Borrowed from the registry, so a Geometry is meant for use within one call and not for
  // keeping.
  const ElementBehavior* behavior;
  Transform transform;
  BoundingBox bounds;
};

// The checks run in order and stop at the first thing missing, so no transform is resolved for an
// entity without a behaviour.
std::optional<Geometry> geometry_of(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  if (behavior == nullptr) return std::nullopt;
  auto transform = resolve_world_transform(world, entity);
  if (!transform) return std::nullopt;
  const auto bounds = world.get<BoundingBox>(entity);
  if (!bounds) return std::nullopt;
  // Transform and bounds are copied into the result, so it does not depend on the component
  // storage.
  return Geometry{behavior, *transform, *bounds};
}

}  // namespace

std::optional<Rect> behavior_world_bounds(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const auto g = geometry_of(behaviors, world, entity);
  if (!g) return std::nullopt;
  return g->behavior->world_bounds(g->transform, g->bounds);
}

std::optional<Vec2> behavior_center(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const auto g = geometry_of(behaviors, world, entity);
  if (!g) return std::nullopt;
  return g->behavior->center(g->transform, g->bounds);
}

std::optional<OrientedRect> behavior_outline_bounds(const ElementBehaviors& behaviors, const WorldContext& world,
                                                    Entity entity) {
  const auto g = geometry_of(behaviors, world, entity);
  if (!g) return std::nullopt;
  return g->behavior->outline_bounds(g->transform, g->bounds);
}

// Unlike the plain outline query, this one also passes the world and entity, so a behaviour can
// take other components into account.
std::optional<OrientedRect> behavior_oriented_bounds(const ElementBehaviors& behaviors, const WorldContext& world,
                                                     Entity entity) {
  const auto g = geometry_of(behaviors, world, entity);
  if (!g) return std::nullopt;
  return g->behavior->oriented_bounds(g->transform, g->bounds, world, entity);
}

// Uses the caller's transform in place of the entity's own, which allows asking about a placement
// that has not been stored. The entity's world transform is not looked up, so its absence does not
// matter here.
std::optional<OrientedRect> behavior_oriented_bounds_with(const ElementBehaviors& behaviors,
                                                          const WorldContext& world, Entity entity,
                                                          const Transform& transform) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  if (behavior == nullptr) return std::nullopt;
  const auto bounds = world.get<BoundingBox>(entity);
  if (!bounds) return std::nullopt;
  // Copied so that the behaviour, which also gets the world, works on a value apart from the
  // component storage.
  const BoundingBox copy = *bounds;
  return behavior->oriented_bounds(transform, copy, world, entity);
}

// Tests the point against transform and bounds alone, with no tolerance; behavior_hit_test adds
// one and gives the behaviour access to the world.
bool behavior_contains_point(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity, Vec2 point) {
  const auto g = geometry_of(behaviors, world, entity);
  return g && g->behavior->contains_point(point, g->transform, g->bounds);
}

bool behavior_hit_test(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity, Vec2 point,
                       float tolerance) {
  const auto g = geometry_of(behaviors, world, entity);
  return g && g->behavior->hit_test(point, g->transform, g->bounds, world, entity, tolerance);
}

// An empty result can mean that the geometry is incomplete or that the behaviour reports no handle
// at the point; callers cannot tell the two apart.
std::optional<ElementHandle> behavior_handle_at_point(const ElementBehaviors& behaviors, const WorldContext& world,
                                                      Entity entity, Vec2 point, float zoom) {
  const auto g = geometry_of(behaviors, world, entity);
  if (!g) return std::nullopt;
  return g->behavior->handle_at_point(point, g->transform, g->bounds, world, entity, zoom);
}

// Movable unless told otherwise: no behaviour and a behaviour without an opinion both give true,
// and only an explicit false forbids the move.
bool behavior_can_move(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior == nullptr || behavior->can_move(world, entity).value_or(true);
}

// Follows the same rule as behavior_can_move, with true as the answer when nothing decides.
bool behavior_can_resize(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior == nullptr || behavior->can_resize(world, entity).value_or(true);
}

// An entity takes part by default, so one without a behaviour still counts towards the selection
// bounds.
bool behavior_joins_selection_bounds(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior == nullptr || behavior->joins_selection_bounds(world, entity).value_or(true);
}

// From here on most yes-or-no questions default to false without a behaviour, the reverse of the
// permission checks above.
bool behavior_kind_flag_a(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior != nullptr && behavior->kind_flag_a();
}

bool behavior_is_line_like(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior != nullptr && behavior->is_line_like(world, entity);
}

bool behavior_counter_scales_attached(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior != nullptr && behavior->counter_scales_attached(world, entity);
}

bool behavior_keeps_aspect_ratio(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior != nullptr && behavior->keeps_aspect_ratio(world, entity);
}

bool behavior_ratio_lock(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior != nullptr && behavior->ratio_lock(world, entity);
}

// Zero is also the answer when no behaviour matches, so callers cannot take it as proof that a
// behaviour exists.
std::uint8_t behavior_handle_mode(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior == nullptr ? 0 : behavior->handle_mode(world, entity);
}

bool behavior_resizes_by_size(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior != nullptr && behavior->resizes_by_size(world, entity);
}

// Here the answer depends on the mode alone; the world and entity serve only to find the
// behaviour.
bool behavior_uses_own_size_resize(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity,
                                   std::uint8_t mode) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior != nullptr && behavior->uses_own_size_resize(mode);
}

bool behavior_has_text(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior != nullptr && behavior->has_text(world, entity);
}

// Can be empty although a behaviour was found, since the behaviour's own answer is passed through.
std::optional<std::string> behavior_text_component_type(const ElementBehaviors& behaviors, const WorldContext& world,
                                                        Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  if (behavior == nullptr) return std::nullopt;
  return behavior->text_component_type();
}

// One of the few flags that default to true: without a behaviour, a resize is taken to scale the
// extent.
bool behavior_resize_scales_extent(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  return behavior == nullptr || behavior->resize_scales_extent();
}

// Without a behaviour the point comes back unchanged. The interaction state is passed as mutable,
// so a behaviour may alter it while mapping, although the world stays const.
Vec2 behavior_map_point(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity,
                        std::uint32_t handle_id, Vec2 point, InteractionState& interaction, float zoom) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  if (behavior == nullptr) return point;
  return behavior->map_point(handle_id, point, world, entity, interaction, zoom);
}

// The two factors come back as given, x first, when no behaviour adjusts them.
Vec2 behavior_adjust_resize_scale(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity,
                                  float scale_x, float scale_y, bool corner, bool horizontal) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  if (behavior == nullptr) return Vec2{scale_x, scale_y};
  return behavior->adjust_resize_scale(scale_x, scale_y, corner, horizontal);
}

std::vector<std::string> behavior_snapshot_component_types(const ElementBehaviors& behaviors,
                                                           const WorldContext& world, Entity entity) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  if (behavior == nullptr) return {};
  return behavior->snapshot_component_types();
}

// The flag is handed to the behaviour, which may give a list or none at all; none becomes an empty
// list, so callers need no separate check.
std::vector<std::string> behavior_resized_component_types(const ElementBehaviors& behaviors,
                                                          const WorldContext& world, Entity entity, bool flag) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  if (behavior == nullptr) return {};
  auto types = behavior->resized_component_types(flag);
  return types ? std::move(*types) : std::vector<std::string>{};
}

// The list is moved out of the behaviour's optional result; no behaviour, no list and an empty
// list all look the same to the caller.
std::vector<HandleFollower> behavior_kind_list_b(const ElementBehaviors& behaviors, const WorldContext& world,
                                                 Entity entity, std::uint32_t handle_id, Vec2 point) {
  const ElementBehavior* behavior = behaviors.find(world, entity);
  if (behavior == nullptr) return {};
  auto list = behavior->kind_list_b(world, entity, handle_id, point);
  return list ? std::move(*list) : std::vector<HandleFollower>{};
}

// Here the world is mutable and the interaction state const, the reverse of behavior_map_point.
// False means that no behaviour matched or that the behaviour itself returned false.
bool behavior_apply_handle_edit(const ElementBehaviors& behaviors, WorldContext& world, Entity entity,
                                std::uint32_t handle_id, Vec2 point, const InteractionState& interaction, float zoom) {
  const auto behavior = behaviors.find_shared(world, entity);
  return behavior && behavior->apply_handle_edit(handle_id, point, world, entity, interaction, zoom);
}

// Does nothing when no behaviour matches, like the other calls here that return void, so callers
// need not check first. The point is optional, for editing that starts without a position.
void behavior_begin_editing(const ElementBehaviors& behaviors, WorldContext& world, Entity entity,
                            std::optional<Vec2> point) {
  if (const auto behavior = behaviors.find_shared(world, entity)) behavior->begin_editing(world, entity, point);
}

void behavior_select_word_at(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, Vec2 point) {
  if (const auto behavior = behaviors.find_shared(world, entity)) behavior->select_word_at(world, entity, point);
}

void behavior_end_editing(const ElementBehaviors& behaviors, WorldContext& world, Entity entity) {
  if (const auto behavior = behaviors.find_shared(world, entity)) behavior->end_editing(world, entity);
}

// Down, drag and up each look the behaviour up anew and nothing is kept between them, so a change
// to the entity or the registry in mid-gesture can send a later event to a different behaviour.
void behavior_pointer_down(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, Vec2 point) {
  if (const auto behavior = behaviors.find_shared(world, entity)) behavior->pointer_down(world, entity, point);
}

void behavior_pointer_drag(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, Vec2 point) {
  if (const auto behavior = behaviors.find_shared(world, entity)) behavior->pointer_drag(world, entity, point);
}

void behavior_pointer_up(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, Vec2 point) {
  if (const auto behavior = behaviors.find_shared(world, entity)) behavior->pointer_up(world, entity, point);
}

// Width and height go through as given; a lower limit, where one is needed, is applied by the
// caller, as resize_by_own_size does.
void behavior_set_size(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, float width,
                       float height, bool flag) {
  if (const auto behavior = behaviors.find_shared(world, entity)) behavior->set_size(width, height, flag, world, entity);
}

void behavior_kind_hook_c(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, bool was_resize) {
  if (const auto behavior = behaviors.find_shared(world, entity)) behavior->kind_hook_c(world, entity, was_resize);
}

// Takes a mutable world although it returns a value, so it must not be treated as a plain read.
std::optional<std::pair<float, float>> behavior_kind_query(const ElementBehaviors& behaviors, WorldContext& world,
                                                           Entity entity, float first, float second) {
  const auto behavior = behaviors.find_shared(world, entity);
  if (!behavior) return std::nullopt;
  return behavior->kind_query(world, entity, first, second);
}

// The result tells whether the behaviour took the rectangle; on false the caller has to resize in
// another way or leave the entity as it is.
bool behavior_set_size_from_rect(const ElementBehaviors& behaviors, WorldContext& world, Entity entity,
                                 const Rect& rect, bool flag) {
  const auto behavior = behaviors.find_shared(world, entity);
  return behavior && behavior->set_size_from_rect(rect, flag, world, entity);
}

// Differs from behavior_set_size_from_rect in passing a mode number on to the behaviour instead of
// a flag.
bool behavior_resize_to_rect(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, const Rect& rect,
                             std::uint8_t mode) {
  const auto behavior = behaviors.find_shared(world, entity);
  return behavior && behavior->resize_to_rect(rect, mode, world, entity);
}

bool behavior_edit_key(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, std::string_view text,
                       std::string_view key, KeyModifiers modifiers) {
  const auto behavior = behaviors.find_shared(world, entity);
  return behavior && behavior->edit_key(world, entity, text, key, modifiers);
}

// The text is taken by value and moved on to the behaviour. An absent text is passed as such and
// stays distinct from an empty one.
bool behavior_edit_with_text(const ElementBehaviors& behaviors, WorldContext& world, Entity entity,
                             std::optional<std::string> text) {
  const auto behavior = behaviors.find_shared(world, entity);
  return behavior && behavior->edit_with_text(world, entity, std::move(text));
}

// Reads only, yet holds the behaviour by shared pointer as the editing calls around it do. False
// is also the answer for an entity without a behaviour.
bool behavior_caret_at_edge(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity,
                            std::string_view arrow_key) {
  const auto behavior = behaviors.find_shared(world, entity);
  return behavior && behavior->caret_at_edge(world, entity, arrow_key);
}

std::optional<std::string> behavior_selected_text(const ElementBehaviors& behaviors, const WorldContext& world,
                                                  Entity entity) {
  const auto behavior = behaviors.find_shared(world, entity);
  if (!behavior) return std::nullopt;
  return behavior->selected_text(world, entity);
}

// False covers both an entity without a behaviour and a behaviour that did not replace anything.
bool behavior_replace_selection(const ElementBehaviors& behaviors, WorldContext& world, Entity entity,
                                std::string_view text) {
  const auto behavior = behaviors.find_shared(world, entity);
  return behavior && behavior->replace_selection(world, entity, text);
}

// Gives the factors that take the old size to the new one. Going from 100 by 50 to 200 by 75 gives
// 2 and 1.5; with the aspect ratio kept, both become 1.5, the smaller one, so the result fits
// inside the new size.
Vec2 resize_scale_factors(float old_width, float old_height, float new_width, float new_height,
                          bool keeps_aspect_ratio) {
  // The old sizes must not be zero if the factors are to be finite, since the division comes
  // before any check.
  Vec2 factors{new_width / old_width, new_height / old_height};
  // With an old side of almost no length the quotient says nothing useful about the ratio, so the
  // two factors are left separate.
  if (keeps_aspect_ratio && std::fabs(old_width) > 0.0001f && std::fabs(old_height) > 0.0001f) {
    // The lower limit keeps the shared factor positive: a side dragged past its opposite edge,
    // giving -1, yields 0.0001 and not a mirrored or vanished element.
    const float uniform = std::max(std::min(factors.x, factors.y), 0.0001f);
    factors = Vec2{uniform, uniform};
  }
  return factors;
}

// Resizes through the behaviour's own size and then sets the transform's scale to the given signs,
// so that the scale holds only mirroring and does not enlarge the element a second time.
void resize_by_own_size(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, float width,
                        float height, float sign_x, float sign_y) {
  // Each side is at least 1, so a requested width of 0.4 is set as 1. Negative sizes end up at 1
  // too; mirroring is expressed by the signs alone.
  behavior_set_size(behaviors, world, entity, std::max(width, 1.0f), std::max(height, 1.0f), true);
  std::optional<Transform> transform;
  // Read after the size is set, so changes the behaviour made to the transform are kept. It is
  // copied because the component is written back below.
  if (const auto stored = world.get<Transform>(entity)) transform = *stored;
  // The new size stays in place even when there is no transform to correct.
  if (!transform) return;
  const float dx = transform->scale.x - sign_x;
  const float dy = transform->scale.y - sign_y;
  // Skips the write when the scale is within 0.01 of the target, measured as a distance. A scale
  // of 1.005 against 1 gives 0.000025 and is left alone; going from 1 to -1 gives 4 and is
  // written.
  if (dx * dx + dy * dy <= 0.0001f) return;
  // Only the scale is replaced; the rest of the transform goes back as it was read.
  transform->scale = Vec2{sign_x, sign_y};
  (void)world.insert_component(entity, *transform);
}

}  // namespace quillmere::core
