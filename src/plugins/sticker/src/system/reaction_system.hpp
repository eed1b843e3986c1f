#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_system.hpp"

// The note under the pointer shows its reaction button, its bar rises above the board, the badge or button
// under the pointer turns grey, and the application hears which badge is hovered. The button, like the
// badges, is a local presentation entity: spawned, changed and despawned straight in the world.
namespace quillmere::plugins::sticker {

inline constexpr std::string_view reaction_click_action = "reaction_click";
inline constexpr std::string_view reaction_badge_hover_event = "reaction_badge_hover";
inline constexpr std::string_view reaction_button_icon = "mood-smile";

// Spawns the reaction button (a white rounded 40 px square with the "mood-smile" icon, after the note's last
// badge, the click action "reaction_click" holding the note, the button and its centre) for a note whose
// link has none, and records it in the link. Nothing without a link, a rect geometry or room for a bar.
void create_reaction_button(core::WorldContext& world, core::Entity note, float zoom);

// Despawns the note's reaction button with its icon and forgets it.
void remove_reaction_button(core::WorldContext& world, core::Entity note);

// Lifts the note's badges and button into the overlay layer, 10,000 above the note's stacking value, or
// lowers them back to 2 above it in the note's layer; only those not already there are written.
void set_reaction_ui_raised(core::WorldContext& world, core::Entity note, bool raised);

// Greys a rounded rectangle under the point (0.941), whitens it elsewhere; only a differing fill is written.
void update_hover_fill(core::WorldContext& world, core::Entity entity, float x, float y);

// Run once a frame after the renderers' world updates: synchronises every note's badges, then follows the
// note under the pointer (by area while something is selected, none while a selection is being dragged).
class ReactionSystem final : public core::WorldSystem {
 public:
  struct Hover {
    std::optional<core::Entity> note;
    std::optional<std::string> emoji;
  };

  void run(core::WorldContext& world, core::InteractionState* interaction) override;

  // The note and emoji of the last "reaction_badge_hover" sent; no emoji at start and after a "hide".
  Hover last_hover;
  // The note whose button is shown and whose bar is raised.
  std::optional<core::Entity> active_sticker;
};

}  // namespace quillmere::plugins::sticker
