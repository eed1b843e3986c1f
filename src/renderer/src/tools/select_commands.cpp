/*
 * Turns the before and after state of a component into matching forward and inverse world commands
 * and packs such lists into a world_commit event. Commands are appended, so one action can gather
 * several changes.
 */
#include "quillmere/renderer/tools/select_commands.hpp"

#include <nlohmann/json.hpp>

namespace quillmere::renderer {

void push_component_change_commands(std::vector<core::WorldCommand>& forward, std::vector<core::WorldCommand>& inverse,
                                    core::Entity entity, const ComponentState& before, const ComponentState& after) {
  using Command = core::WorldCommand;
  if (!before && !after) return;
  if (!before) {
    // Adding carries the whole value, while removing needs only the key.
    forward.emplace_back(Command::AddComponent{entity, after->second});
    inverse.emplace_back(Command::RemoveComponent{entity, after->first});
    return;
  }
  if (!after) {
    forward.emplace_back(Command::RemoveComponent{entity, before->first});
    inverse.emplace_back(Command::AddComponent{entity, before->second});
    return;
  }
  if (before->first == after->first) {
    // Equal values push nothing, so callers can take an empty forward list as no change.
    if (before->second == after->second) return;
    forward.emplace_back(Command::SetComponent{entity, after->second});
    inverse.emplace_back(Command::SetComponent{entity, before->second});
    return;
  }
  // Different keys mean a replacement. Both directions remove the present component before adding
  // the other, so the two never exist together.
  forward.emplace_back(Command::RemoveComponent{entity, before->first});
  forward.emplace_back(Command::AddComponent{entity, after->second});
  inverse.emplace_back(Command::RemoveComponent{entity, after->first});
  inverse.emplace_back(Command::AddComponent{entity, before->second});
}

core::UiEvent world_commit_event(const std::vector<core::WorldCommand>& forward,
                                 const std::vector<core::WorldCommand>& inverse) {
  nlohmann::json action = nlohmann::json::object();
  action["forward"] = core::world_commands_to_json(forward);
  action["inverse"] = core::world_commands_to_json(inverse);
  nlohmann::json payload = nlohmann::json::object();
  // Both lists travel in a single action.
  payload["actions"] = nlohmann::json::array({std::move(action)});
  return core::UiEvent{"world_commit", std::move(payload)};
}

}  // namespace quillmere::renderer
