#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/tool_event.hpp"

namespace quillmere::core {

struct WorldContext;
struct InteractionState;
class ElementBehaviors;
class ComponentRegistry;
class ElementPluginMap;
struct ToolResponse;

// What every tool call receives. The interaction state is borrowed for writing for the duration of the
// call only; the component registry and the element plug-ins may be absent.
struct ToolCallContext {
  WorldContext& world;
  // The host's pointer, keyboard and view snapshot.
  const InputState& input;
  // The element behaviours of the plug-in registry.
  const ElementBehaviors& behaviors;
  InteractionState& interaction;
  const ComponentRegistry* components = nullptr;
  const ElementPluginMap* plugins = nullptr;
};

// A way of acting on the board: selecting, drawing, writing, the laser pointer, the plug-ins' creation tools.
// Owned by the ToolManager, which keeps it under its id; exactly one tool is active at a time. A tool
// changes the board only through its responses and keeps its transient state in its own fields or in the
// interaction state's tool states.
class Tool {
 public:
  virtual ~Tool() = default;

  // 1. The tool's id ("select", "laser", "shape"): its key in the manager and its name for the application.
  virtual std::string_view id() const = 0;
  // 2. The icon shown for the tool; may be empty.
  virtual std::string_view icon() const = 0;
  // 3. One pointer or key event.
  virtual ToolResponse handle_event(const ToolEvent& event, ToolCallContext& context) = 0;
  // 4. Per-frame work while the tool is active.
  virtual ToolResponse update(ToolCallContext& context) = 0;
  // 5. The tool became active.
  virtual void activate(ToolCallContext& context) { (void)context; }
  // 6. The tool stops being active.
  virtual void deactivate(ToolCallContext& context) = 0;
  // 7. The physical key code that selects the tool ("KeyV"), or none.
  virtual std::optional<std::string_view> shortcut() const = 0;
  // 8. Settings the application passes before it activates the tool.
  virtual void configure(const nlohmann::json& settings) = 0;

  // 9. The concrete tool, for callers that need it; null when the tool is of another type.
  template <typename T>
  T* as() {
    return dynamic_cast<T*>(this);
  }
  template <typename T>
  const T* as() const {
    return dynamic_cast<const T*>(this);
  }
};

}  // namespace quillmere::core
