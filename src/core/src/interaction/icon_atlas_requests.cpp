/*
 * Collects requested icon atlas addresses in a world resource, created by the first call, in the
 * order they were first asked for.
 */
#include "quillmere/core/interaction/icon_atlas_requests.hpp"

#include <algorithm>

#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

void request_icon_atlases(WorldContext& world, std::span<const std::string_view> urls) {
  if (!world.has_resource<IconAtlasRequests>()) world.insert_resource(IconAtlasRequests{});
  std::vector<std::string>& listed = world.resource_mut<IconAtlasRequests>()->urls;
  for (const std::string_view url : urls) {
    // Also catches an address repeated within urls itself.
    if (std::ranges::find(listed, url) == listed.end()) listed.emplace_back(url);
  }
}

}  // namespace quillmere::core
