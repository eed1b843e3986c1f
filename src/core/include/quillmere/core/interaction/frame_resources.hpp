#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/ecs/entity.hpp"

// World resources through which the engine host's per-frame update and the code it runs (world systems,
// renderers, plug-ins) talk to each other within one frame.
namespace quillmere::core {

// The camera zoom of this frame, after the view animation step.
struct ViewZoom {
  float zoom = 1.0f;
};

// Seconds since the previous frame, held within [min_seconds, max_seconds] so that a long pause does not
// make animations jump and a clock going back does not stop them.
struct FrameDelta {
  static constexpr float min_seconds = 1.0f / 240.0f;
  static constexpr float max_seconds = 0.05f;

  float seconds = min_seconds;

  // The clamped delta for a raw one (a NaN counts as the minimum).
  static FrameDelta from_seconds(float raw);
};

// History actions ({"forward": [...], "inverse": [...]}) left for the next commit; the host takes them all
// every frame.
struct PendingCommitActions {
  std::vector<nlohmann::json> actions;
};

// Events (name, payload) left for the application; the host queues them all every frame.
struct PendingUiEvents {
  std::vector<std::pair<std::string, std::optional<nlohmann::json>>> events;
};

// Extra commands that element code leaves beside an entity's coalesced edit; the commit of that edit takes
// them along (forward before the edit, inverse after it).
struct PendingHistoryCommands {
  struct Extra {
    std::vector<WorldCommand> forward;
    std::vector<WorldCommand> inverse;
  };
  std::unordered_map<Entity, Extra> by_entity;
};

struct WorldContext;

// Appends an action to the world's PendingCommitActions, creating the resource when it is missing.
void push_commit_action(WorldContext& world, nlohmann::json action);
// Appends an event to the world's PendingUiEvents, creating the resource when it is missing.
void push_ui_event(WorldContext& world, std::string name, std::optional<nlohmann::json> payload);

}  // namespace quillmere::core
