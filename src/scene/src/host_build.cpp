#include "quillmere/scene/host_build.hpp"

#include <utility>

#include "quillmere/renderer/tools/laser_tool.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/scene/plugin_config.hpp"
#include "quillmere/scene/plugin_loading.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::scene {

std::unique_ptr<renderer::Host> build_host(const PluginConstructors& constructors, HostBuildOptions options) {
  const std::string_view config =
      options.plugin_config_text.empty() ? default_plugin_config_text() : options.plugin_config_text;
  PluginSet set = build_plugin_set(constructors, config);

  renderer::HostParts parts;
  parts.renderers = std::move(set.renderers);
  // Every board has the select tool (the active one) and the laser pointer, ahead of the plug-ins' tools.
  const utils::Clock& clock = options.clock ? *options.clock : utils::system_clock();
  parts.tools.push_back(std::make_unique<renderer::SelectTool>(clock));
  parts.tools.push_back(std::make_unique<renderer::LaserTool>(clock));
  for (auto& tool : set.tools) parts.tools.push_back(std::move(tool));
  parts.registry = std::move(static_cast<core::PluginRegistry&>(set));
  parts.clock = options.clock;
  parts.gpu = std::move(options.gpu);

  auto host = std::make_unique<renderer::Host>(std::move(parts));
  // The select tool's picks, marquee and snapping search the frame loop's index of world boxes; the host
  // owns both, so the index outlives the tool.
  if (auto* select = host->tools.tool(renderer::SelectTool::tool_id); select != nullptr) {
    if (auto* tool = select->as<renderer::SelectTool>()) tool->set_snap_index(&host->runtime.spatial_index);
  }
  // The registry lives inside the shared plug-in registry; the pointer shares its ownership.
  host->install_component_registry(
      std::shared_ptr<const core::ComponentRegistry>(host->plugin_registry, &host->plugin_registry->components));
  host->resize(1280, 720, 1.0f, 1280, 720);
  return host;
}

}  // namespace quillmere::scene
