#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::core {

struct WorldContext;

// World resource: the icon-atlas URLs that element code wants loaded, each once, in the order first asked
// for. The vector-icon renderer loads every URL listed; until it exists the list is only recorded.
struct IconAtlasRequests {
  std::vector<std::string> urls;

  friend bool operator==(const IconAtlasRequests&, const IconAtlasRequests&) = default;
};

// Appends each URL the world's IconAtlasRequests does not list yet, creating the resource when it is missing
// (also for an empty list, so that a reader finds it after the first ask).
void request_icon_atlases(WorldContext& world, std::span<const std::string_view> urls);

}  // namespace quillmere::core
