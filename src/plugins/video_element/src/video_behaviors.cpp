/*
 * Gives the video card's fixed answers on resizing and handles; neither looks at the world or the
 * entity, so all cards behave alike.
 */
#include "video_behaviors.hpp"

namespace quillmere::plugins::video_element {

bool VideoElementBehavior::keeps_aspect_ratio(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return true;
}

std::uint8_t VideoElementBehavior::handle_mode(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return 1;
}

}  // namespace quillmere::plugins::video_element
