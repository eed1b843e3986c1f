#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "quillmere/renderer/host/host.hpp"
#include "quillmere/scene/plugin_constructors.hpp"

namespace quillmere::scene {

struct HostBuildOptions {
  // The plug-in list; the built-in one when empty.
  std::string_view plugin_config_text;
  const utils::Clock* clock = nullptr;  // the system clock when null
  std::optional<renderer::GpuState> gpu;
};

// Builds a board engine host as the board integration opens a board: loads the plug-in list (falling back as
// plug-in loading does), builds the host from the set and the select and laser tools, with "select" made
// active and reported, installs the component registry and sizes the host to 1280 × 720 at scale 1. The grid settings and the initial view,
// which need the board, are the caller's next steps.
std::unique_ptr<renderer::Host> build_host(const PluginConstructors& constructors, HostBuildOptions options);

}  // namespace quillmere::scene
