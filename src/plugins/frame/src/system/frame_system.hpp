#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "geometry/frame_membership.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::frame {

// The frame plug-in's per-frame upkeep. It keeps every frame's outline and title entity in step with the
// frame's size, title styling and the view zoom (the title keeps its height on screen), turns a title text
// changed outside typing into an undoable change of the frame, and, whenever geometry, frames, connector
// bindings or the set of entities changed, decides which frame each element lies mostly inside: members carry
// FrameContent and follow their frame. Layout and membership are written straight into the world (every
// client derives them); only a title change becomes a history action. A frame in which nothing it reads
// changed costs one look at the change tracker.
class FrameSystem final : public core::WorldSystem {
 public:
  void run(core::WorldContext& world, core::InteractionState* interaction) override;

  // The frames offered to ensure_frame_title so far; despawned ones leave once a despawn is seen.
  const std::unordered_set<core::Entity>& known_frames() const { return known_frames_; }
  // The zoom the frames were last laid out for.
  float last_zoom() const { return last_zoom_; }
  // Membership passes done so far.
  std::uint64_t membership_passes() const { return membership_passes_; }

 private:
  void forget_despawned_frames(const core::WorldContext& world);
  void meet_new_frames(core::WorldContext& world, std::vector<core::Entity>& dirty);
  void update_membership(core::WorldContext& world);

  std::unordered_set<core::Entity> known_frames_;
  float last_zoom_ = 1.0f;
  bool met_frames_once_ = false;
  std::uint64_t membership_passes_ = 0;
  // Kept between runs so that a membership pass allocates nothing once the board has settled.
  FrameBoxes frame_boxes_;
};

// Fits a title text box to a frame `screen_width` wide on screen: width, fixed-font resize, 13-unit font,
// height 40, single clipped line, the title colour, the title highlight over the whole text and no fill of
// its own. A value that changes asks for a new layout. True when it asked for one that was not asked already.
bool fit_frame_title_text_box(core::text::TextBoxContent& content, float screen_width,
                              const utils::Color& title_color, const utils::Color& title_fill_color);

}  // namespace quillmere::plugins::frame
