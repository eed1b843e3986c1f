#pragma once

#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

// The operations that keep a card's TaskCard, its title box (the card entity's own TextBoxContent), its shape
// Geometry and its BoundingBox consistent. Each takes the card entity and does nothing on an entity without
// a TaskCard (bake_task_card_scale still resets the scale). Each compares before it writes, so a settled card
// costs no write and no change record: the renderer runs them every frame in which a card changed.
// Each borrows one component at a time, releasing it before the next.
namespace quillmere::plugins::task_card {

// What the layout reads of the title box; the defaults are those of a card without one.
struct TitleBoxState {
  bool present = false;
  float text_height = 0.0f;  // the laid-out text without the box's padding; 0 before the first layout
  float padding = 8.0f;
  bool editing = false;
};

TitleBoxState read_title_box_state(const core::WorldContext& world, core::Entity entity);

// Recomputes the card's height: the natural height, or the pinned one (never below the pinned minimum)
// unless the title is being edited. The stored height changes only when it is more than 0.5 off; Geometry
// and BoundingBox always take the computed height. Stops on a width of 0 or less. Records no change of
// the TaskCard (the callers do); the shape and box writes record theirs.
void fit_task_card_height(core::WorldContext& world, core::Entity card);

// Without a title box, creates one from the card (its title, one paragraph per line) and records it.
// Otherwise brings the box's font size, padding, width, fixed height (within 0.01) and offset (within a
// distance of 0.01) in line and sets vertical alignment middle, marking the layout dirty when anything
// changed; the box's text is never touched, and no change is recorded.
void sync_task_card_title_box(core::WorldContext& world, core::Entity card);

// Copies the title box's plain text into the title when they differ. Records nothing.
void pull_task_card_title(core::WorldContext& world, core::Entity card);

// Folds a Transform scale more than 1e-3 away from (1, 1) into the card's width, height, title font size
// and pinned height (a mirrored scale loses its sign), rewrites its shape and box, resets the scale to
// (1, 1) and records Transform and TaskCard.
void bake_task_card_scale(core::WorldContext& world, core::Entity entity);

// The cards whose title is not blank once Unicode white space is trimmed from both ends.
std::vector<core::Entity> titled_task_cards(const core::WorldContext& world);

}  // namespace quillmere::plugins::task_card
