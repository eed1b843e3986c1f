#include <utility>
#include <variant>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace quillmere::renderer {

namespace {

void apply_command(core::WorldContext& world, const core::ComponentRegistry* registry, const core::WorldCommand& command) {
  if (const auto* despawn = std::get_if<core::WorldCommand::Despawn>(&command.kind)) {
    if (registry) {
      core::delete_entity_tree(world, *registry, despawn->entity);
    } else {
      (void)core::despawn_recursive(world, despawn->entity);
    }
    return;
  }
  // A tool's command that fails leaves the world as far as it got; the frame goes on.
  if (registry) (void)core::apply_world_command(world, *registry, command);
}

}  // namespace

void Host::apply_tool_response(core::ToolResponse response) {
  if (response.activate_tool) tools.activate_tool(*response.activate_tool, world, input, plugin_registry->behaviors);

  core::spawn_missing_command_entities(world, response.commands);
  for (const core::WorldCommand& command : response.commands) {
    if (std::holds_alternative<core::WorldCommand::Spawn>(command.kind)) wire_id_for_entity(command.entity());
  }
  for (const core::WorldCommand& command : response.commands) apply_command(world, component_registry.get(), command);

  for (core::UiEvent& event : response.events) queue_event(std::move(event));
  sync_tool_event();
  const bool edited = !response.commands.empty() || !response.spawn_requests.empty();
  if (edited || interaction.borrow()->needs_redraw) request_render();
}

}  // namespace quillmere::renderer
