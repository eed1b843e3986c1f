/*
 * Connects the TaskCard component to the host, with one has-component test deciding which entities
 * the plug-in owns, which get the card behaviour and which count in the preview check. Property
 * reads and writes pass straight to the task card property functions, and the two register methods
 * hand over the factory and the behaviour. The methods keep no state here: they work on the world
 * and registries passed in.
 */
#include "quillmere/plugins/task_card/task_card_plugin.hpp"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "panel/task_card_panel.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/plugins/task_card/model/task_card_factory.hpp"
#include "task_card_behavior.hpp"

namespace quillmere::plugins::task_card {

bool is_task_card(const core::WorldContext& world, core::Entity entity) { return world.world.has<TaskCard>(entity); }

bool TaskCardPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return is_task_card(world, entity);
}

std::optional<nlohmann::json> TaskCardPlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  return task_card_properties(world, entity);
}

std::vector<std::string> TaskCardPlugin::type_tags(const core::WorldContext&, core::Entity) const { return {}; }

void TaskCardPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<TaskCardFactory>());
}

// Goes in at the front, ahead of the general text box behaviour at the end of the list, whose
// matcher would also take a card that holds a TextBoxContent. One const object can serve every
// card because the behaviour holds no data.
void TaskCardPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  behaviors.push_front(is_task_card, std::make_shared<const TaskCardBehavior>());
}

void TaskCardPlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                    const nlohmann::json& property) const {
  apply_task_card_properties(world, entities, property);
}

bool TaskCardPlugin::previews_stale(core::ToolCallContext& context, std::span<const core::Entity> entities) const {
  const core::WorldContext& world = context.world;
  const core::EntitySet changed =
      world.changes.changed_entities_of<core::Transform, core::BoundingBox, TaskCard>();
  // An empty list gives false, and a changed element of another kind does not count.
  return std::ranges::any_of(entities, [&](core::Entity entity) {
    return is_task_card(world, entity) && changed.contains(entity);
  });
}

}  // namespace quillmere::plugins::task_card
