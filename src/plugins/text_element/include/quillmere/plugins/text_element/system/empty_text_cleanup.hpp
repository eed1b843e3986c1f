#pragma once

#include "quillmere/core/ecs/world_system.hpp"

namespace quillmere::plugins::text_element {

// Removes a free-standing text element whose editing ended with no visible text: a click with the text tool
// that typed nothing leaves nothing behind, and nor does a text emptied by the user. The removal is one
// undoable step and reaches collaborators like any deletion. Runs before the connector system, which takes
// the rest of the ended edits.
class EmptyTextCleanup final : public core::WorldSystem {
 public:
  void run(core::WorldContext& world, core::InteractionState* interaction) override;
};

}  // namespace quillmere::plugins::text_element
