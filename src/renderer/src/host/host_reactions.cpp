/*
 * Toggles a user's emoji on an element, creating the reactions component when it is missing, then
 * marks it changed, commits the edit and requests a redraw.
 */
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/sticker_reactions.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace quillmere::renderer {

void Host::toggle_sticker_reaction(core::Entity entity, std::string_view emoji, std::string_view user_id,
                                   std::string_view display_name) {
  // Captured before the toggle, since the commit needs the earlier state. Without it the reaction
  // still changes but nothing is committed.
  std::optional<nlohmann::json> before = entity_components_json(entity);
  if (auto reactions = world.get_mut<core::StickerReactions>(entity)) {
    reactions->toggle(emoji, user_id, display_name);
  } else {
    core::StickerReactions fresh;
    fresh.toggle(emoji, user_id, display_name);
    if (!core::world_insert_sticker_reactions(world, entity, std::move(fresh))) return;
  }
  core::mark_sticker_reactions_changed(world, entity);
  if (before) commit_entity_edit(entity, std::move(*before));
  request_render();
}

}  // namespace quillmere::renderer
