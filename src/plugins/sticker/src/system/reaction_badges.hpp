#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

// The badges of every note's reactions, kept in step once per frame. Badges and their children are local
// presentation entities, derived again by every client: they are spawned, changed and despawned straight in
// the world, never through a world command, so they reach neither the history nor the service.
namespace quillmere::plugins::sticker {

inline constexpr std::string_view reaction_badge_click_action = "reaction_badge_click";

// On a badge: its emoji icon and count label children as they were spawned. A shortcut past searching the
// world's Parent components for them on every re-layout; when either no longer hangs under the badge, the
// search is made after all.
struct ReactionBadgeChildren {
  static constexpr std::string_view type_path = "quillmere_plugin_sticker::reaction::ReactionBadgeChildren";

  core::Entity icon;
  core::Entity label;

  friend constexpr bool operator==(const ReactionBadgeChildren&, const ReactionBadgeChildren&) = default;
};

// The children of a badge (its icon and label) or of a reaction button (its icon).
std::vector<core::Entity> reaction_part_children(const core::WorldContext& world, core::Entity entity);

// Despawns the entities and every entity whose Parent is one of them (one level), searching the Parent
// components once for all of them.
void despawn_all_with_children(core::WorldContext& world, std::span<const core::Entity> entities);

// The per-frame synchronisation at zoom z:
// 1. badges and reaction buttons whose note no longer exists or no longer lists them are despawned with their
//    children (looked for only when some entity has ended since the last look);
// 2. every note with reactions or badges is visited; one whose centre, zoom and reaction count are those of
//    its last layout (within 0.1 world units and 0.001) keeps its badges and only has its text reserve held;
// 3. any other gets one badge per emoji in order: badges are reused by emoji, new emoji get new ones (a
//    rounded rectangle with the click action "reaction_badge_click", an emoji icon and a count label), the
//    badges of emoji that are gone are despawned. A note too small on screen for a bar, or without
//    reactions, loses its badges and forgets its layout, so that they come back with its reactions.
void sync_reaction_badges(core::WorldContext& world, float zoom, const core::InteractionState* interaction);

}  // namespace quillmere::plugins::sticker
