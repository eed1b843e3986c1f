#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "layout/layout_arrangement.hpp"
#include "model/layout_operations.hpp"
#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"

namespace quillmere::plugins::layout {

// The drop target and insertion index of the current layout drag.
struct DragKey {
  std::optional<core::Entity> target;
  std::size_t index = 0;

  friend bool operator==(const DragKey&, const DragKey&) = default;
};

// Arranges the members of the grid-mode containers whose arrangement may have changed, every frame, and
// keeps every container at the bottom of the normal layer. Frames in which nothing it reads changed, with no
// drag and no transform override, cost it one look at the change tracker. Writes go straight into the world
// (marked in the change tracker); a settled layout writes nothing.
class LayoutSystem final : public core::WorldSystem {
 public:
  void run(core::WorldContext& world, core::InteractionState* interaction) override;

  // The passes done so far: runs that got past the gate.
  std::uint64_t passes() const { return passes_; }

 private:
  std::optional<DragKey> drag_key_;
  std::uint64_t passes_ = 0;
};

// Keeps the member's slot open: false only for the dragged element itself (never for the placeholder).
bool keep_layout_member(const LayoutDragState& drag, const LayoutMemberRecord& member);

// Fits the member into its target: proportions kept when its kind keeps them, its own size set when its kind
// sizes itself (scale then ±1), else its scale; a nested container only moves. Changes below 0.01 units are
// not written. `behaviors` may be null.
void apply_layout_placement(core::WorldContext& world, const core::ElementBehaviors* behaviors, core::Entity entity,
                            float bounds_w, float bounds_h, core::Vec2 scale, const MemberTarget& target);

}  // namespace quillmere::plugins::layout
