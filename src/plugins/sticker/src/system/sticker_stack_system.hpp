#pragma once

#include <functional>

#include "quillmere/core/ecs/entity.hpp"
#include "system/sticker_upkeep.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::sticker {

// Lays out one text box now. The system's own way is the text plug-in's sync_text_box with the world's shared
// font loader; a benchmark or test may put its own in its place.
using StickerTextLayout = std::function<void(core::WorldContext& world, core::Entity entity)>;

// Hover progress moves towards its target by this share of the distance per frame at most.
inline constexpr float max_hover_step = 0.16f;
// A stack this close to its target is done easing; progress this close snaps onto it.
inline constexpr float hover_settle_distance = 0.002f;
inline constexpr float hover_snap_distance = 0.0005f;
// Text layout of notes that merely need one stops once an update has spent this long on them.
inline constexpr double note_layout_budget_ms = 6.0;

// The per-frame world update of the sticky-note renderer. It visits the notes and stacks that changed (every
// one after a full refresh), the hovered stack and stacks still easing: a stack gets its title laid out, its
// hover progress eased and its five decoration parts written; a note gets its upkeep and then its text layout,
// which for notes that merely need one is held to a budget of 6 ms of the world clock's steady time per update
// and to notes in view. Everything is written straight into the world.
class StickerStackSystem {
 public:
  StickerStackSystem() = default;
  explicit StickerStackSystem(StickerTextLayout layout) : layout_(std::move(layout)) {}

  void run(StickerRendererFlags& flags, core::WorldContext& world) const;

 private:
  StickerTextLayout layout_;
};

// One frame's easing step of a stack's hover progress: the step dt (seconds) held in [1/240, 1/45], a share of
// the distance to the target of 1 - e^(dt k) (k = -13.5 towards 1 while hovered, -7.5 towards 0 otherwise) and
// at most 0.16, snapping onto the target within 0.0005.
float eased_hover_progress(float progress, bool hovered, float dt);

}  // namespace quillmere::plugins::sticker
