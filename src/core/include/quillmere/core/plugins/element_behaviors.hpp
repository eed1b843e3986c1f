#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/core/plugins/element_behavior.hpp"

namespace quillmere::core {

struct WorldContext;
struct InteractionState;

// Decides whether a behaviour speaks for an entity.
using EntityMatcher = std::function<bool(const WorldContext&, Entity)>;

// The element behaviours of a board engine in registration order. The first entry whose matcher accepts an
// entity gives its behaviour, so a more specific matcher must stand before a general one. Filled while the
// plug-ins register at engine start, read-only afterwards.
class ElementBehaviors {
 public:
  struct Entry {
    EntityMatcher matcher;
    std::shared_ptr<const ElementBehavior> behavior;
  };

  void push_back(EntityMatcher matcher, std::shared_ptr<const ElementBehavior> behavior);
  // For kinds whose matchers must win over those registered before them.
  void push_front(EntityMatcher matcher, std::shared_ptr<const ElementBehavior> behavior);

  // The behaviour of the first entry that accepts the entity, borrowed; null when none does.
  const ElementBehavior* find(const WorldContext& world, Entity entity) const;
  // The same as a new handle, for calls during which the world may be changed.
  std::shared_ptr<const ElementBehavior> find_shared(const WorldContext& world, Entity entity) const;

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

// ---- Dispatch ----
// Each asks the entity's behaviour and gives a fixed answer when no behaviour matches. The geometric ones
// apply the behaviour to the entity's composed world transform (resolve_world_transform) and BoundingBox,
// and answer none or no when either is missing.

std::optional<Rect> behavior_world_bounds(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);
std::optional<Vec2> behavior_center(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);
std::optional<OrientedRect> behavior_outline_bounds(const ElementBehaviors& behaviors, const WorldContext& world,
                                                    Entity entity);
std::optional<OrientedRect> behavior_oriented_bounds(const ElementBehaviors& behaviors, const WorldContext& world,
                                                     Entity entity);
// With a transform the caller supplies (a drag override, say); none when the entity has no BoundingBox.
std::optional<OrientedRect> behavior_oriented_bounds_with(const ElementBehaviors& behaviors,
                                                          const WorldContext& world, Entity entity,
                                                          const Transform& transform);
bool behavior_contains_point(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity, Vec2 point);
bool behavior_hit_test(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity, Vec2 point,
                       float tolerance);
std::optional<ElementHandle> behavior_handle_at_point(const ElementBehaviors& behaviors, const WorldContext& world,
                                                      Entity entity, Vec2 point, float zoom);

// Yes without a behaviour; a behaviour's "no answer" counts as yes.
bool behavior_can_move(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);
bool behavior_can_resize(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);
bool behavior_joins_selection_bounds(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);

// No, 0 or none without a behaviour.
bool behavior_kind_flag_a(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);
bool behavior_is_line_like(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);
bool behavior_counter_scales_attached(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);
bool behavior_keeps_aspect_ratio(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);
bool behavior_ratio_lock(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);
std::uint8_t behavior_handle_mode(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);
bool behavior_resizes_by_size(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);
bool behavior_uses_own_size_resize(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity,
                                   std::uint8_t mode);
bool behavior_has_text(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);
std::optional<std::string> behavior_text_component_type(const ElementBehaviors& behaviors, const WorldContext& world,
                                                        Entity entity);
// Yes without a behaviour, as the default behaviour answers.
bool behavior_resize_scales_extent(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity);

// The point unchanged / the factors unchanged without a behaviour.
Vec2 behavior_map_point(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity,
                        std::uint32_t handle_id, Vec2 point, InteractionState& interaction, float zoom);
Vec2 behavior_adjust_resize_scale(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity,
                                  float scale_x, float scale_y, bool corner, bool horizontal);

// Empty lists without a behaviour, and when the behaviour answers none.
std::vector<std::string> behavior_snapshot_component_types(const ElementBehaviors& behaviors,
                                                           const WorldContext& world, Entity entity);
std::vector<std::string> behavior_resized_component_types(const ElementBehaviors& behaviors,
                                                          const WorldContext& world, Entity entity, bool flag);
std::vector<HandleFollower> behavior_kind_list_b(const ElementBehaviors& behaviors, const WorldContext& world,
                                                 Entity entity, std::uint32_t handle_id, Vec2 point);

// Nothing happens without a behaviour. These hold their own handle on the behaviour during the call, since
// the behaviour may change the world.
void behavior_begin_editing(const ElementBehaviors& behaviors, WorldContext& world, Entity entity,
                            std::optional<Vec2> point);
void behavior_select_word_at(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, Vec2 point);
void behavior_end_editing(const ElementBehaviors& behaviors, WorldContext& world, Entity entity);
void behavior_pointer_down(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, Vec2 point);
void behavior_pointer_drag(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, Vec2 point);
void behavior_pointer_up(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, Vec2 point);
void behavior_set_size(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, float width,
                       float height, bool flag);
void behavior_kind_hook_c(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, bool was_resize);
std::optional<std::pair<float, float>> behavior_kind_query(const ElementBehaviors& behaviors, WorldContext& world,
                                                           Entity entity, float first, float second);
bool behavior_set_size_from_rect(const ElementBehaviors& behaviors, WorldContext& world, Entity entity,
                                 const Rect& rect, bool flag);
bool behavior_resize_to_rect(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, const Rect& rect,
                             std::uint8_t mode);

// No without a behaviour: the element is left unchanged.
bool behavior_apply_handle_edit(const ElementBehaviors& behaviors, WorldContext& world, Entity entity,
                                std::uint32_t handle_id, Vec2 point, const InteractionState& interaction, float zoom);

// No without a behaviour (the text is dropped).
bool behavior_edit_key(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, std::string_view text,
                       std::string_view key, KeyModifiers modifiers);
bool behavior_edit_with_text(const ElementBehaviors& behaviors, WorldContext& world, Entity entity,
                             std::optional<std::string> text);
bool behavior_caret_at_edge(const ElementBehaviors& behaviors, const WorldContext& world, Entity entity,
                            std::string_view arrow_key);
std::optional<std::string> behavior_selected_text(const ElementBehaviors& behaviors, const WorldContext& world,
                                                  Entity entity);
bool behavior_replace_selection(const ElementBehaviors& behaviors, WorldContext& world, Entity entity,
                                std::string_view text);

// ---- The shared resize path ----

// The per-axis scale factors (new / old) of a resize; when the element keeps its aspect ratio and both old
// extents exceed 0.0001 in magnitude, the smaller factor (at least 0.0001) for both axes.
Vec2 resize_scale_factors(float old_width, float old_height, float new_width, float new_height,
                          bool keeps_aspect_ratio);

// A resize of an element that resizes by size: set_size with each side raised to at least 1 and the flag
// set, then the Transform's scale set to (sign_x, sign_y) (each +1 or -1, the drag's direction) when it
// differs from that by more than 0.0001 in squared distance.
void resize_by_own_size(const ElementBehaviors& behaviors, WorldContext& world, Entity entity, float width,
                        float height, float sign_x, float sign_y);

}  // namespace quillmere::core
