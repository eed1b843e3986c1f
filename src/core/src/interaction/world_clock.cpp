/*
 * Gives Unix time in milliseconds from the clock published as a world resource, or from the system
 * clock when none is set.
 */
#include "quillmere/core/interaction/world_clock.hpp"

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::core {

double world_now_ms(const WorldContext& world) {
  const auto* published = world.resource<WorldClock>();
  const utils::Clock& clock = published && published->clock ? *published->clock : utils::system_clock();
  return static_cast<double>(clock.now_unix_ms());
}

}  // namespace quillmere::core
