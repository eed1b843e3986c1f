// The host's small operations for the application: changes only this client sees, settings for one
// renderer, the GPU, the redraw request and the select tool's clipboard.

#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/clipboard/clipboard_payload.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"

namespace quillmere::renderer {

// False means either that no registry is set or that it refused the value. Success asks for no
// redraw here, unlike change_world_locally.
bool Host::set_component_locally(core::Entity entity, const nlohmann::json& component) {
  if (!component_registry) return false;
  return component_registry->replace_component(world, entity, component).has_value();
}

// The callback works on the live world. When it returns false no redraw is requested, and whatever
// it already wrote stays.
bool Host::change_world_locally(const std::function<bool(core::WorldContext&)>& change) {
  if (!change(world)) return false;
  request_render();
  return true;
}

// Wire ids are assigned in a pass of their own, before the list is moved into apply_commands and
// can no longer be read. An empty list ends here without reaching apply_commands.
void Host::apply_built_commands(const CommandBuilder& build) {
  std::vector<core::WorldCommand> commands = build(world);
  if (commands.empty()) return;
  for (const core::WorldCommand& command : commands) {
    if (std::holds_alternative<core::WorldCommand::Spawn>(command.kind)) wire_id_for_entity(command.entity());
  }
  apply_commands(std::move(commands));
}

void Host::configure_renderer(std::string_view name, const nlohmann::json& settings) {
  runtime.configure_renderer(name, settings);
}

void Host::attach_gpu(GpuState state) { runtime.attach_gpu(std::move(state)); }

// Reading the flag also clears it, so one request is reported to one caller.
bool Host::take_redraw_request() { return std::exchange(redraw_needed, false); }

void Host::clear_published_changes() { runtime.cleared_changes = {core::EntitySet{}, false}; }

bool Host::set_select_clipboard(const core::ClipboardPayload& payload) {
  // The cast gives null for a missing tool as well as for one of another type.
  auto* select = dynamic_cast<SelectTool*>(tools.tool(SelectTool::tool_id));
  if (!select) return false;
  select->set_clipboard(payload);
  return true;
}

void Host::refresh_remote_previews(bool moved) {
  auto state = interaction.borrow_mut();
  if (moved) {
    state->drain_preview_items();
    state->remove_tool_state("select.frame_cache");
  }
  state->needs_redraw = true;
}

}  // namespace quillmere::renderer
