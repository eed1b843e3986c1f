#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"

namespace quillmere::core {

// The tools of one board engine by id, and which one is active. On every switch the shared interaction
// state is reset between the old tool's deactivation and the new tool's activation. Tools are kept in
// registration order, so walks over them (the shortcut lookup) give the same answer on every run.
class ToolManager {
 public:
  explicit ToolManager(SharedInteractionState interaction = {});

  // Stores the tool under its id; a tool stored under that id before is replaced (keeping its place in the
  // order) and destroyed. A shortcut that an earlier tool already claims is logged once per key.
  void register_tool(std::unique_ptr<Tool> tool);

  // Switches to the tool with this id: deactivates the current one (also when it is the requested one),
  // resets the interaction state, activates the new one. False, with nothing changed, for an unknown id.
  bool set_active_tool(std::string_view id, WorldContext& world, const InputState& input,
                       const ElementBehaviors& behaviors, const ComponentRegistry* components = nullptr,
                       const ElementPluginMap* plugins = nullptr);
  // set_active_tool without the component registry and the element plug-ins.
  bool activate_tool(std::string_view id, WorldContext& world, const InputState& input,
                     const ElementBehaviors& behaviors);

  // The active tool's id; empty before the first successful switch.
  const std::string& active() const { return active_; }
  Tool* active_tool() { return tool(active_); }
  Tool* tool(std::string_view id);
  const Tool* tool(std::string_view id) const;
  // Every tool, in registration order.
  const std::vector<std::unique_ptr<Tool>>& tools() const { return tools_; }

  // The first tool, in registration order, whose shortcut is this key code and which is not the active
  // one; null when there is none.
  Tool* tool_for_shortcut(std::string_view code);

  const SharedInteractionState& interaction() const { return interaction_; }

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
  };

  std::string active_;
  std::vector<std::unique_ptr<Tool>> tools_;
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_by_id_;
  std::unordered_set<std::string, NameHash, std::equal_to<>> clashes_logged_;
  SharedInteractionState interaction_;
};

}  // namespace quillmere::core
