#pragma once

// Plain objects for the plug-in list's rows, so that loading can be tested without the plug-ins: each
// reports the name it was given and counts itself while it lives.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/scene/plugin_constructors.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"

namespace quillmere::scene::test {

// Objects of the classes below alive now, and made since the last reset.
struct ObjectCounts {
  int alive = 0;
  int made = 0;
};
ObjectCounts& object_counts();

class Counted {
 public:
  Counted();
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted();
};

class TestPlugin final : public core::ElementPlugin, private Counted {
 public:
  explicit TestPlugin(std::string kind) : kind_(std::move(kind)) {}
  std::string_view kind() const override { return kind_; }
  void register_behaviors(core::ElementBehaviors& behaviors) const override;

 private:
  std::string kind_;
};

class TestRenderer final : public renderer::ElementRenderer, private Counted {
 public:
  explicit TestRenderer(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  std::span<const core::TypeId> watched_components() const override { return {}; }

 private:
  std::string name_;
};

class TestTool final : public core::Tool, private Counted {
 public:
  explicit TestTool(const ToolIdentity& identity) : identity_(identity) {}
  std::string_view id() const override { return identity_.id; }
  std::string_view icon() const override { return identity_.icon; }
  core::ToolResponse handle_event(const core::ToolEvent&, core::ToolCallContext&) override { return {}; }
  core::ToolResponse update(core::ToolCallContext&) override { return {}; }
  void deactivate(core::ToolCallContext&) override {}
  std::optional<std::string_view> shortcut() const override { return identity_.shortcut; }
  void configure(const nlohmann::json&) override {}

 private:
  ToolIdentity identity_;
};

class TestSystem final : public core::WorldSystem, private Counted {
 public:
  explicit TestSystem(std::string label) : label_(std::move(label)) {}
  void run(core::WorldContext&, core::InteractionState*) override {}
  const std::string& label() const { return label_; }

 private:
  std::string label_;
};

// Every slot filled with test objects named as the real rows' objects are.
PluginConstructors full_test_constructors();

// The names of what a set holds, in order.
std::vector<std::string> plugin_kinds(const core::PluginRegistry& set);
std::vector<std::string> system_labels(const std::vector<std::unique_ptr<core::WorldSystem>>& systems);

}  // namespace quillmere::scene::test
