/*
 * Owns the registered tools, finds them by id or shortcut, and runs the switch from one active
 * tool to the next. Tools sit in a vector in registration order, and the id index stores positions
 * in it. A switch deactivates the current tool, resets the shared interaction state, records the
 * new id and then activates the new tool.
 */
#include "quillmere/core/interaction/tool_manager.hpp"

#include <utility>

#include "quillmere/utils/log.hpp"

namespace quillmere::core {

namespace {

spdlog::logger& log() { return utils::logger("quillmere_core::tools::manager"); }

}  // namespace

ToolManager::ToolManager(SharedInteractionState interaction) : interaction_(std::move(interaction)) {}

void ToolManager::register_tool(std::unique_ptr<Tool> tool) {
  if (!tool) return;
  std::string id(tool->id());
  const auto found = index_by_id_.find(id);
  if (found != index_by_id_.end()) {
    // The replacement takes the same position, so the index stays right and its place in the
    // shortcut search does not change.
    tools_[found->second] = std::move(tool);  // the old tool is destroyed here
    return;
  }
  if (const auto key = tool->shortcut()) {
    for (const auto& earlier : tools_) {
      if (earlier->shortcut() != key) continue;
      // A shared key is meant (the laser and the layout tool share theirs): the press goes to the first
      // of them that is not active, so the key alternates between the two.
      if (clashes_logged_.insert(std::string(*key)).second) {
        // The set of logged keys limits this to one message per key.
        log().info("shortcut {} is shared by tools \"{}\" and \"{}\": it picks \"{}\", or \"{}\" while \"{}\" is active",
                   *key, earlier->id(), id, earlier->id(), id, earlier->id());
      }
      break;
    }
  }
  // The size before the push is the position the tool is about to get.
  index_by_id_.emplace(std::move(id), tools_.size());
  tools_.push_back(std::move(tool));
}

Tool* ToolManager::tool(std::string_view id) {
  const auto found = index_by_id_.find(id);
  return found == index_by_id_.end() ? nullptr : tools_[found->second].get();
}

const Tool* ToolManager::tool(std::string_view id) const {
  const auto found = index_by_id_.find(id);
  return found == index_by_id_.end() ? nullptr : tools_[found->second].get();
}

// Searches in registration order and passes over the active tool, so a key held by one tool alone
// gives null while that tool is active.
Tool* ToolManager::tool_for_shortcut(std::string_view code) {
  for (const auto& candidate : tools_) {
    if (candidate->id() == active_) continue;
    if (const auto key = candidate->shortcut(); key && *key == code) return candidate.get();
  }
  return nullptr;
}

bool ToolManager::set_active_tool(std::string_view id, WorldContext& world, const InputState& input,
                                  const ElementBehaviors& behaviors, const ComponentRegistry* components,
                                  const ElementPluginMap* plugins) {
  Tool* next = tool(id);
  // An unknown id leaves the current tool and the interaction state untouched.
  if (next == nullptr) return false;
  // The id may point into the tool being replaced below; keep a copy.
  std::string requested(id);

  if (Tool* current = tool(active_)) {
    // Each step borrows the state in a scope of its own, so one mutable borrow ends before the
    // next begins.
    auto state = interaction_.borrow_mut();
    ToolCallContext context{world, input, behaviors, *state, components, plugins};
    current->deactivate(context);
  }
  {
    auto state = interaction_.borrow_mut();
    state->reset_for_tool_switch();
  }
  // Set between the two calls: active_ still names the old tool during deactivate and already
  // names the new one during activate.
  active_ = std::move(requested);
  {
    auto state = interaction_.borrow_mut();
    ToolCallContext context{world, input, behaviors, *state, components, plugins};
    next->activate(context);
  }
  return true;
}

bool ToolManager::activate_tool(std::string_view id, WorldContext& world, const InputState& input,
                                const ElementBehaviors& behaviors) {
  return set_active_tool(id, world, input, behaviors, nullptr, nullptr);
}

}  // namespace quillmere::core
