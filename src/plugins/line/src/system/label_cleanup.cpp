#include "quillmere/plugins/line/system/label_cleanup.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/line_label_factory.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/edited_entities.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Entity;
using core::WorldCommand;

// The connector whose label the ended edit concerns: the entity itself when it carries a LineLabel, else its
// parent when that one does.
std::optional<Entity> labelled_connector(const core::WorldContext& world, Entity edited) {
  if (world.world.has<LineLabel>(edited)) return edited;
  if (const auto parent = world.get<core::Parent>(edited); parent && world.world.has<LineLabel>(parent->entity)) {
    return parent->entity;
  }
  return std::nullopt;
}

// A label read from outside may name any entity as its text. Deleting the label despawns its text, so only
// a text that is not the connector itself and hangs on no other element is taken for the label's own: a
// reference to another element never deletes that element.
bool is_own_text(const core::WorldContext& world, Entity connector, Entity text) {
  if (text == connector) return false;
  const auto parent = world.get<core::Parent>(text);
  return !parent || parent->entity == connector;
}

// A text without a text box counts as empty.
bool text_is_blank(const core::WorldContext& world, Entity text) {
  const auto content = world.get<core::text::TextBoxContent>(text);
  if (!content) return true;
  return utils::is_blank(core::text::blocks_to_plain_text(content->blocks));
}

// True when the label's creation was still waiting to be committed; its commands are dropped with it.
bool forget_uncommitted_creation(core::WorldContext& world, Entity text) {
  auto* pending = world.resource_mut<core::PendingHistoryCommands>();
  return pending != nullptr && pending->by_entity.erase(text) > 0;
}

// The deletion as one action; the inverse lists only what could be serialised, taken before anything goes.
nlohmann::json deletion_action(const core::WorldContext& world, Entity connector, Entity text) {
  std::vector<WorldCommand> forward;
  forward.emplace_back(WorldCommand::RemoveComponent{connector, std::string(LineLabelFactory::registry_key)});
  forward.emplace_back(WorldCommand::Despawn{text});
  std::vector<WorldCommand> inverse;
  if (auto text_json = plugins::text::TextBoxContentFactory{}.serialize(world, text)) {
    inverse.emplace_back(WorldCommand::Spawn{
        text, {std::move(*text_json), core::parent_to_json(core::Parent{connector})}});
  }
  if (auto label_json = LineLabelFactory{}.serialize(world, connector)) {
    inverse.emplace_back(WorldCommand::AddComponent{connector, std::move(*label_json)});
  }
  return nlohmann::json{{"forward", core::world_commands_to_json(std::move(forward))},
                        {"inverse", core::world_commands_to_json(std::move(inverse))}};
}

void remove_label(core::WorldContext& world, Entity connector, Entity text) {
  (void)world.remove_component<LineLabel>(connector);
  (void)world.remove_component<line_element::LineGap>(connector);
  core::despawn_children(world, text);
  (void)world.despawn(text);
  // Drawn again without the gap.
  world.changes.mark_changed<core::LineGeometry>(connector);
  world.changes.mark_changed<core::PolylineGeometry>(connector);
}

void clean_up_after(core::WorldContext& world, Entity edited) {
  const auto connector = labelled_connector(world, edited);
  if (!connector) return;
  Entity text;
  {
    const auto label = world.get<LineLabel>(*connector);
    if (!label) return;
    text = label->text_entity;
  }
  if (!is_own_text(world, *connector, text) || !text_is_blank(world, text)) return;
  if (!forget_uncommitted_creation(world, text)) {
    core::push_commit_action(world, deletion_action(world, *connector, text));
  }
  remove_label(world, *connector, text);
}

}  // namespace

void delete_empty_labels(core::WorldContext& world) {
  auto* edited = world.resource_mut<core::EditedEntities>();
  if (edited == nullptr || edited->entities.empty()) return;
  const std::vector<Entity> ended = std::exchange(edited->entities, {});
  for (const Entity entity : ended) clean_up_after(world, entity);
}

}  // namespace quillmere::plugins::line
