/*
 * Builds the host out of its parts and offers the entry points that change its view, tools,
 * plug-ins and renderers. The constructor shares one plug-in registry between the world, the tools
 * and the host, and gives the runtime its systems, clock and renderers. Later calls change state
 * and mostly just flag that a redraw is needed; drawing does not happen here. Tool changes are
 * reported as queued events.
 */
#include "quillmere/renderer/host/host.hpp"

#include <algorithm>
#include <utility>

#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/plugins/plugin_settings.hpp"
#include "quillmere/renderer/frame/bounds_index_resource.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::renderer {

Host::Host(HostParts parts) : clock(parts.clock ? parts.clock : &utils::system_clock()) {
  world_systems = std::move(parts.registry.systems);
  runtime.late_systems = std::move(parts.registry.late_systems);
  runtime.clock = clock;
  if (parts.gpu) runtime.attach_gpu(std::move(*parts.gpu));
  for (auto& renderer : parts.renderers) {
    if (renderer) runtime.register_renderer(std::move(renderer));
  }
  // The systems were moved out above because the registry becomes const and shared here;
  // `parts.registry` must not be read after this line.
  plugin_registry = std::make_shared<const core::PluginRegistry>(std::move(parts.registry));
  world.insert_resource(plugin_registry->kind_traits());
  // World systems reach the element behaviours (sizes, proportions, visible boxes) through the world.
  world.insert_resource(plugin_registry->behaviors);
  // The world keeps a pointer into this host's runtime, so the index has to stay at its address
  // for as long as the resource is used.
  world.insert_resource(PublishedBoundsIndex{&runtime.spatial_index});
  interaction = tools.interaction();
  for (auto& tool : parts.tools) tools.register_tool(std::move(tool));

  const std::uint64_t now = clock->now_unix_ms();
  last_frame_ms = static_cast<double>(now);
  identity_ = ClientIdentity(*clock, now);
  input.viewport_size = {camera().width, camera().height};

  tools.activate_tool("select", world, input, plugin_registry->behaviors);
  sync_tool_event();
}

Host::~Host() {
  // Renderers may hold GPU objects of the context: they go before it.
  runtime.renderers.clear();
  runtime.camera_gpu.reset();
  runtime.render_context.reset();
}

// A null registry is accepted and gives an empty key set, so `whole_synced` always points to
// something after this call.
void Host::install_component_registry(std::shared_ptr<const core::ComponentRegistry> registry) {
  component_registry = std::move(registry);
  whole_synced = std::make_shared<const core::WholeSyncedKeys>(
      component_registry ? core::WholeSyncedKeys::of(*component_registry) : core::WholeSyncedKeys{});
  commit_while_editing = true;
}

// A request made while rendering is disabled is dropped, not kept for later.
void Host::request_render() {
  if (rendering_enabled) redraw_needed = true;
}

void Host::request_render_at(double delay_ms) {
  last_render_delay_ms = delay_ms;
  request_render();
}

bool Host::needs_redraw() const { return runtime_needs_redraw(runtime); }

// The runtime's delay counts from the last frame, so the time since then is taken off: a delay of
// 100 ms asked about 30 ms after the frame gives 70. An overdue animation gives 0, and nullopt
// means that none is waiting.
std::optional<double> Host::next_animation_in_ms() const {
  const std::optional<double> delay = runtime_redraw_delay_ms(runtime);
  if (!delay) return std::nullopt;
  const double since = static_cast<double>(clock->now_unix_ms()) - last_frame_ms;
  return std::max(*delay - since, 0.0);
}

bool Host::animation_due() const {
  const std::optional<double> left = next_animation_in_ms();
  return left && *left <= 0.0;
}

void Host::resize(std::uint32_t width, std::uint32_t height, float scale, std::uint32_t new_physical_width,
                  std::uint32_t new_physical_height) {
  view_.resize(static_cast<float>(width), static_cast<float>(height));
  // Copied after the view has its new size, so that tools work with the same camera as the view.
  input.viewport_size = {camera().width, camera().height};
  input.view_center = {camera().x, camera().y};
  input.zoom = camera().zoom;

  // A size of zero is raised to one pixel before it reaches the context and the renderers.
  physical_width = std::max(new_physical_width, 1u);
  physical_height = std::max(new_physical_height, 1u);
  scale_factor = scale;
  if (runtime.render_context && runtime.render_context->gpu()) {
    runtime.render_context->resize(physical_width, physical_height);
  }
  runtime.resize_renderers(physical_width, physical_height);
  emit_selection_update("viewport_changed");
  request_render();
}

core::ToolCallContext Host::tool_context(core::InteractionState& state) {
  return core::ToolCallContext{world, input, plugin_registry->behaviors, state, component_registry.get(),
                               &plugin_registry->plugins};
}

void Host::activate_tool(std::string_view name, const nlohmann::json& settings) {
  // Configured before it is activated, so the tool starts with these settings; a tool that is
  // already active still receives them.
  if (core::Tool* tool = tools.tool(name)) tool->configure(settings);
  const bool changed = tools.set_active_tool(name, world, input, plugin_registry->behaviors, component_registry.get(),
                                             &plugin_registry->plugins);
  if (changed) request_render();
  sync_tool_event();
}

void Host::sync_tool_event() {
  const std::string& active = tools.active();
  // Compares with the last reported name, so callers may call this after any tool change without
  // sending duplicates.
  if (active.empty() || active == last_reported_tool) return;
  last_reported_tool = active;
  queue_event(core::UiEvent{"tool", nlohmann::json{{"tool", active}}});
}

void Host::configure_plugin(std::string_view name, const nlohmann::json& settings) {
  // Stored first, so the plug-in finds the new settings in the world when it is told. A name
  // without a plug-in is still stored and passed to the runtime.
  core::store_plugin_settings(world, name, settings);
  if (const core::ElementPlugin* plugin = plugin_registry->get(name)) plugin->settings_changed(world, settings);
  runtime.configure_renderer(name, settings);
  request_render();
}

void Host::configure_renderers(const nlohmann::json& settings) {
  runtime.configure_every_renderer(settings);
  request_render();
}

void Host::set_clear_color(double r, double g, double b) {
  if (runtime.render_context) runtime.render_context->set_clear_color({r, g, b, 1.0});
  request_render();
}

// Returns a copy, so callers can change the selection while they walk the result.
std::vector<core::Entity> Host::selected_entities() const { return interaction.borrow()->selection; }

// Writes the layer along with the value: an element from another layer ends up in the normal one.
void set_z_index(core::WorldContext& world, core::Entity entity, std::int32_t value) {
  (void)world.insert_component(entity, core::ZIndex{value, core::ZIndex::normal_layer});
}

}  // namespace quillmere::renderer
