#pragma once

#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_system.hpp"

namespace quillmere::plugins::file {

// Gives every file card the rest of its face: the type badge (a rounded rectangle in the label's fill colour
// with the label centred on it), the file name under the card and the size under the name. They are four
// child entities (Parent = the card, NonSelectable), made on every client and never sent as commands. Each
// run visits only the cards whose FileElement, Transform or BoundingBox changed, makes missing or unsound
// children, lays them out from the card's size and sets the card's BoundingBox from its geometry and
// outline. It emits no commands; every change is recorded in the tracker.
//
// It runs after the renderers' world updates, so the text boxes it writes would wait for the next change
// to be laid out; it lays them out at once through the text plug-in's service instead, and keeps those
// whose font has not arrived for its next run.
class FileCardSystem final : public core::WorldSystem {
 public:
  void run(core::WorldContext& world, core::InteractionState* interaction) override;

 private:
  std::vector<core::Entity> waiting_for_fonts_;
};

}  // namespace quillmere::plugins::file
