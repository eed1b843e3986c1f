#pragma once

// Which element the pointer is on, what a press on it selects, and whether another user holds it.
//
// The picks visit every entity that has a BoundingBox and a Transform in the world's iteration order and
// hit-test each through its element behaviour, with the pointer's world position, the zoom and the entity's
// world transform (a transform override of the interaction state applies). The topmost hit wins by the
// stacking key; on equal keys the element met first stays.

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::core {
class BoundsTree;
struct InputState;
struct InteractionState;
struct ToolCallContext;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::renderer {

// Where an element stacks: ZIndex layer (1 without one), ZIndex value (0 without one), ZOrder level (0
// without one), compared in that order; the greater key is drawn above.
struct StackingKey {
  std::uint8_t layer = 1;
  std::int32_t value = 0;
  std::uint32_t order = 0;
  friend constexpr auto operator<=>(const StackingKey&, const StackingKey&) = default;
};

StackingKey stacking_key(const core::WorldContext& world, core::Entity entity);

// The topmost of the hits offered so far; a later hit takes over only from a strictly lower key, so of
// equal keys the first offered stays.
struct TopmostHit {
  std::optional<core::Entity> entity;
  StackingKey key;

  void offer(const core::WorldContext& world, core::Entity candidate) {
    const StackingKey candidate_key = stacking_key(world, candidate);
    if (!entity || key < candidate_key) {
      entity = candidate;
      key = candidate_key;
    }
  }
};

// How far, in screen pixels, an element's hit area may reach beyond its world box and still be found
// through a spatial index. Hit areas that reach further must be picked without one.
inline constexpr float pick_reach_pixels = 32.0f;

// `index`: the render runtime's index of world boxes, handed in by the host to spare the picks a pass over
// the whole board. Null, empty, or a world whose structure changed since the index was brought up to date:
// the picks walk every candidate. Otherwise they test the index's entities within pick_reach_pixels of the
// pointer together with every entity whose place the index may not know yet (overridden, or with a
// Transform, BoundingBox or Parent changed since the change tracker was last cleared, and their
// descendants), in the world's iteration order, so that the answer is the one the full walk gives.

// The top-level element under the pointer (one without a Parent). A NonSelectable element counts only when
// it carries a ClickAction, and then as a clickable hit: the topmost clickable hit wins over every
// selectable one, whatever their stacking.
std::optional<core::Entity> pick_top_level_at_pointer(core::ToolCallContext& context,
                                                      const core::BoundsTree* index = nullptr);

// The topmost child (an element with a Parent) under the pointer whose behaviour holds editable text;
// NonSelectable children are passed over.
std::optional<core::Entity> pick_text_child_at_pointer(core::ToolCallContext& context,
                                                       const core::BoundsTree* index = nullptr);

// The selection target of the top-level pick, else of the text-child pick.
std::optional<core::Entity> pick_selection_target_at_pointer(core::ToolCallContext& context,
                                                             const core::BoundsTree* index = nullptr);

// What a press on the entity selects: for a child, parent_selection_target; for a group member, its group,
// except that a member of a group no longer alive selects itself, and a table cell (or other table child)
// selects itself once the table or one of its cells is selected; anything else itself.
core::Entity selection_target_of(const core::WorldContext& world, const core::InteractionState& interaction,
                                 core::Entity entity);

// For an entity with a Parent: itself when the parent is NonSelectable (unless the entity carries
// PreviewParentOnly), else the parent's group when the parent is a group member, else the parent.
core::Entity parent_selection_target(const core::WorldContext& world, core::Entity entity);

// Whether the host's record of elements other users hold (RemoteLocks) names the entity or, for a group, one
// of its members. False without the record.
bool is_held_by_other_user(const core::WorldContext& world, core::Entity entity);

// The entities a pick at the input's pointer must test when the index stands in for the full walk, as
// described above, in the world's iteration order of BoundingBox and Transform; none when the index cannot
// stand in (null, empty, or the world's structure changed) and the full walk is needed.
std::optional<std::vector<core::Entity>> indexed_pick_candidates(const core::WorldContext& world,
                                                                 const core::InteractionState& interaction,
                                                                 const core::InputState& input,
                                                                 const core::BoundsTree* index);

// The same for a world rectangle: the index's entities meeting `area` and every entity whose place the index
// may not know yet, each once, in the world's iteration order of BoundingBox and Transform; none when the
// full walk is needed.
std::optional<std::vector<core::Entity>> indexed_area_candidates(const core::WorldContext& world,
                                                                 const core::InteractionState& interaction,
                                                                 const core::Rect& area,
                                                                 const core::BoundsTree* index);

}  // namespace quillmere::renderer
