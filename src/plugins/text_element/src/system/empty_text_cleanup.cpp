/*
 * Removes text elements that were left blank after an edit. A run reads the EditedEntities
 * resource, collects the entities that are free text with blank content, takes them off that list
 * and then removes them one at a time. Each removal pushes its own commit action, with a despawn
 * as the forward command and a spawn from the serialized record as the inverse.
 */
#include "quillmere/plugins/text_element/system/empty_text_cleanup.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/edited_entities.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::text_element {

namespace {

using core::Entity;

// Only a text element of its own counts: a shape's label, a table cell or a connector's label is a part of
// another element, which decides what an empty text means for it.
bool is_empty_free_text(const core::WorldContext& world, Entity entity) {
  // Existence is tested first, because an entity on the edited list may already have left the
  // world.
  if (!world.world.contains(entity) || world.world.has<core::Parent>(entity) || world.world.has<core::Locked>(entity)) {
    return false;
  }
  const auto type = world.get<core::EntityType>(entity);
  if (!type || type->name != "text") return false;
  const auto content = world.get<core::text::TextBoxContent>(entity);
  // A text still being edited is kept, however blank it is.
  return content && !content->is_editing && utils::is_blank(core::text::blocks_to_plain_text(content->blocks));
}

void remove_empty_text(core::WorldContext& world, core::InteractionState* interaction, Entity entity) {
  std::vector<core::WorldCommand> inverse;
  // The record must be taken while the entity still exists, so this comes before the despawn.
  if (auto record = plugins::text::TextBoxContentFactory{}.serialize(world, entity)) {
    inverse.emplace_back(core::WorldCommand::Spawn{entity, {std::move(*record)}});
  }
  std::vector<core::WorldCommand> forward;
  forward.emplace_back(core::WorldCommand::Despawn{entity});
  core::push_commit_action(world, nlohmann::json{{"forward", core::world_commands_to_json(std::move(forward))},
                                                 {"inverse", core::world_commands_to_json(std::move(inverse))}});
  (void)world.despawn(entity);
  if (interaction != nullptr) {
    const auto before = interaction->selection.size();
    std::erase(interaction->selection, entity);
    // Preview items are dropped only when the entity really was selected; the redraw is asked for
    // either way.
    if (interaction->selection.size() != before) interaction->clear_preview_items();
    interaction->needs_redraw = true;
  }
}

}  // namespace

void EmptyTextCleanup::run(core::WorldContext& world, core::InteractionState* interaction) {
  auto* edited = world.resource_mut<core::EditedEntities>();
  if (edited == nullptr || edited->entities.empty()) return;
  std::vector<Entity> removed;
  for (const Entity entity : edited->entities) {
    // An entity listed twice is collected once, so it gets one despawn and one action: with a
    // blank, [a, a, b] gives [a].
    if (std::ranges::find(removed, entity) == removed.end() && is_empty_free_text(world, entity)) {
      removed.push_back(entity);
    }
  }
  if (removed.empty()) return;
  // What is gone is no one else's business: the connector system only takes what is still there.
  std::erase_if(edited->entities, [&](Entity entity) { return std::ranges::find(removed, entity) != removed.end(); });
  // The edited list is finished with before this loop starts to change the world.
  for (const Entity entity : removed) remove_empty_text(world, interaction, entity);
}

}  // namespace quillmere::plugins::text_element
