#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/core/spatial/world_transform.hpp"

namespace quillmere::core {

struct WorldContext;
struct InteractionState;

// One of an element's own edit handles under the pointer (a connector's end, a table's divider).
struct ElementHandle {
  Vec2 position;  // world
  std::uint32_t handle_id = 0;
  std::uint32_t flags = 0;
  friend constexpr bool operator==(const ElementHandle&, const ElementHandle&) = default;
};

// An entity that follows a dragged handle live, with the transform it is shown with.
struct HandleFollower {
  Entity entity;
  Transform transform;
  friend constexpr bool operator==(const HandleFollower&, const HandleFollower&) = default;
};

// The answers that depend on an element's kind: geometry, capabilities, resizing and in-place text editing.
// An element plug-in registers its behaviours with matchers (ElementBehaviors); callers go through the
// dispatch functions of element_behaviors.hpp rather than calling these directly. Every operation has a
// default, so a behaviour overrides only what its kind does differently. Behaviours are shared between
// threads' handles but used on the engine's thread; they keep no state beyond configuration.
//
// `transform` is the entity's composed world transform unless a caller supplies another; `bounds` its local
// BoundingBox; points are world coordinates. An optional yes/no answer of none counts as yes.
class ElementBehavior {
 public:
  virtual ~ElementBehavior() = default;

  // 1. Axis-aligned world bounds.
  virtual Rect world_bounds(const Transform& transform, const BoundingBox& bounds) const {
    return transformed_aabb(bounds, transform);
  }
  // 2. Whether the point lies in the element's rotated rectangle.
  virtual bool contains_point(Vec2 point, const Transform& transform, const BoundingBox& bounds) const {
    return point_in_rotated_rect(point, transform, bounds);
  }
  // 3. Pointer picking; `tolerance` is in world units.
  virtual bool hit_test(Vec2 point, const Transform& transform, const BoundingBox& bounds, const WorldContext& world,
                        Entity entity, float tolerance) const {
    (void)world, (void)entity, (void)tolerance;
    return point_in_rotated_rect(point, transform, bounds);
  }
  // 4. Which of the element's own edit handles lies under the point.
  virtual std::optional<ElementHandle> handle_at_point(Vec2 point, const Transform& transform,
                                                       const BoundingBox& bounds, const WorldContext& world,
                                                       Entity entity, float zoom) const {
    (void)point, (void)transform, (void)bounds, (void)world, (void)entity, (void)zoom;
    return std::nullopt;
  }
  // Whether every member of one group that this behaviour answers for finds the same handle at a point (the
  // handles belong to the group, as a table's borders belong to its cells), so that a caller asking a
  // group's members in turn may ask the first of them that has bounds and a transform and skip the rest.
  virtual bool handles_belong_to_group() const { return false; }
  // 5. A per-kind capability.
  virtual bool kind_flag_a() const { return false; }
  // Whether dragging the element changes how other elements look (a sticky note over a stack, a mind-map
  // node and its branches), so that a frame redraws the whole board while it moves instead of its cache.
  virtual bool drag_redraws_board() const { return false; }
  // 6. A dragged handle's proposed point, adjusted (snapped, clamped) by the element. The element may record
  // its choice in the interaction state (a tool state, preview items) for the commit and the overlay.
  virtual Vec2 map_point(std::uint32_t handle_id, Vec2 point, const WorldContext& world, Entity entity,
                         InteractionState& interaction, float zoom) const {
    (void)handle_id, (void)world, (void)entity, (void)interaction, (void)zoom;
    return point;
  }
  // 7. Whether the element may be dragged.
  virtual std::optional<bool> can_move(const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return true;
  }
  // 8. Whether the eight resize handles apply.
  virtual std::optional<bool> can_resize(const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return true;
  }
  // 9. Whether the element counts in the selection's common bounds and in picking by bounds.
  virtual std::optional<bool> joins_selection_bounds(const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return true;
  }
  // 10. The element's centre.
  virtual Vec2 center(const Transform& transform, const BoundingBox& bounds) const {
    const Rect placed = placed_bounds(bounds, transform);
    return Vec2{(placed.min_x + placed.max_x) * 0.5f, (placed.min_y + placed.max_y) * 0.5f};
  }
  // 11. The element's own oriented rectangle.
  virtual OrientedRect outline_bounds(const Transform& transform, const BoundingBox& bounds) const {
    return OrientedRect{placed_bounds(bounds, transform), transform.rotation};
  }
  // 12. The rectangle of the selection frame.
  virtual OrientedRect oriented_bounds(const Transform& transform, const BoundingBox& bounds,
                                       const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return outline_bounds(transform, bounds);
  }
  // 13. No rectangular frame is drawn for the element selected alone.
  virtual bool is_line_like(const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return false;
  }
  // 14. A resize drag's scale factors, adjusted; `corner` when a corner handle is dragged, `horizontal`
  // when a left or right edge is.
  virtual Vec2 adjust_resize_scale(float scale_x, float scale_y, bool corner, bool horizontal) const {
    (void)corner, (void)horizontal;
    return Vec2{scale_x, scale_y};
  }
  // 15. A resize also multiplies the element's two stored extent values.
  virtual bool resize_scales_extent() const { return true; }
  // 16. Entities attached to the element get the inverse scale while a resize is previewed.
  virtual bool counter_scales_attached(const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return false;
  }
  // 17. Resizing keeps the width-to-height ratio.
  virtual bool keeps_aspect_ratio(const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return false;
  }
  // 18. A second, per-element reason for a proportional resize.
  virtual bool ratio_lock(const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return false;
  }
  // 19. Copied into the single-selection frame; 3 clears the frame's rotate handle.
  virtual std::uint8_t handle_mode(const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return 0;
  }
  // Whether joins_selection_bounds and handle_mode give the same answer for every entity of this
  // behaviour, so that a caller with many of its entities may ask them once. A behaviour whose answers
  // read the entity must leave this false.
  virtual bool selection_answers_uniform() const { return false; }
  // 20. A resize changes the element's own size through set_size instead of its scale.
  virtual bool resizes_by_size(const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return false;
  }
  // 21. A resize in this mode (2 for an even-numbered handle) takes the element's own-size path.
  virtual bool uses_own_size_resize(std::uint8_t mode) const {
    (void)mode;
    return false;
  }
  // 22. Sets the element's own size.
  virtual void set_size(float width, float height, bool flag, WorldContext& world, Entity entity) const {
    (void)width, (void)height, (void)flag, (void)world, (void)entity;
  }
  // 23. Sets the element's own size from a rectangle (each side at least 1).
  virtual bool set_size_from_rect(const Rect& rect, bool flag, WorldContext& world, Entity entity) const {
    (void)rect, (void)flag, (void)world, (void)entity;
    return false;
  }
  // 24. Per-kind resize to a rectangle.
  virtual bool resize_to_rect(const Rect& rect, std::uint8_t mode, WorldContext& world, Entity entity) const {
    (void)rect, (void)mode, (void)world, (void)entity;
    return false;
  }
  // Registry keys of the components whose JSON may change when the element is moved (besides its
  // transform); recorded with a move made outside the tools.
  virtual std::vector<std::string> move_dependent_components(const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return {};
  }
  // 25. Registry keys captured together when the element's data is snapshot.
  virtual std::vector<std::string> snapshot_component_types() const { return {}; }
  // 26. Registry keys of the components a resize changes; none counts as an empty list.
  virtual std::optional<std::vector<std::string>> resized_component_types(bool flag) const {
    (void)flag;
    return std::vector<std::string>{};
  }
  // 27. Called when a transform gesture on the element has finished.
  virtual void kind_hook_c(WorldContext& world, Entity entity, bool was_resize) const {
    (void)world, (void)entity, (void)was_resize;
  }
  // 28. The component whose JSON changes when the element's text is edited.
  virtual std::optional<std::string> text_component_type() const { return std::nullopt; }
  // 29. The element holds editable text.
  virtual bool has_text(const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return false;
  }

  // 30 to 41: in-place text editing and the pointer while editing. Editing begun without a point (a new
  // element opened for typing) keeps the caret where the text has it.
  virtual void begin_editing(WorldContext& world, Entity entity, std::optional<Vec2> point) const {
    (void)world, (void)entity, (void)point;
  }
  virtual void select_word_at(WorldContext& world, Entity entity, Vec2 point) const {
    (void)world, (void)entity, (void)point;
  }
  virtual void end_editing(WorldContext& world, Entity entity) const { (void)world, (void)entity; }
  // `text` is the typed text (a named key's own name), `key` the key's name ("Enter", "ArrowLeft").
  virtual bool edit_key(WorldContext& world, Entity entity, std::string_view text, std::string_view key,
                        KeyModifiers modifiers) const {
    (void)world, (void)entity, (void)text, (void)key, (void)modifiers;
    return false;
  }
  virtual bool caret_at_edge(const WorldContext& world, Entity entity, std::string_view arrow_key) const {
    (void)world, (void)entity, (void)arrow_key;
    return false;
  }
  // 35. A per-kind question with two values; none when the kind has no answer.
  virtual std::optional<std::pair<float, float>> kind_query(WorldContext& world, Entity entity, float first,
                                                            float second) const {
    (void)world, (void)entity, (void)first, (void)second;
    return std::nullopt;
  }
  // 36. Enter editing; with a text, replace the element's text by it.
  virtual bool edit_with_text(WorldContext& world, Entity entity, std::optional<std::string> text) const {
    (void)world, (void)entity, (void)text;
    return false;
  }
  virtual std::optional<std::string> selected_text(const WorldContext& world, Entity entity) const {
    (void)world, (void)entity;
    return std::nullopt;
  }
  virtual bool replace_selection(WorldContext& world, Entity entity, std::string_view text) const {
    (void)world, (void)entity, (void)text;
    return false;
  }
  virtual void pointer_down(WorldContext& world, Entity entity, Vec2 point) const {
    (void)world, (void)entity, (void)point;
  }
  virtual void pointer_drag(WorldContext& world, Entity entity, Vec2 point) const {
    (void)world, (void)entity, (void)point;
  }
  virtual void pointer_up(WorldContext& world, Entity entity, Vec2 point) const {
    (void)world, (void)entity, (void)point;
  }
  // 42. The entities that follow a dragged handle live; none counts as an empty list.
  virtual std::optional<std::vector<HandleFollower>> kind_list_b(const WorldContext& world, Entity entity,
                                                                 std::uint32_t handle_id, Vec2 point) const {
    (void)world, (void)entity, (void)handle_id, (void)point;
    return std::vector<HandleFollower>{};
  }
  // 43. Ends the drag of one of the element's own handles at the point: changes the element's components in
  // the world itself and answers whether anything changed.
  virtual bool apply_handle_edit(std::uint32_t handle_id, Vec2 point, WorldContext& world, Entity entity,
                                 const InteractionState& interaction, float zoom) const {
    (void)handle_id, (void)point, (void)world, (void)entity, (void)interaction, (void)zoom;
    return false;
  }
};

}  // namespace quillmere::core
