#pragma once

#include <span>
#include <vector>

#include "quillmere/core/commands/world_command.hpp"

namespace quillmere::client {

// The commands of every event's payload.actions[].forward list, in order. Shapes that do not fit are
// skipped; the decoding is all or nothing: one bad command logs one warning and gives no commands.
std::vector<core::WorldCommand> commands_from_events(std::span<const nlohmann::json> events);

}  // namespace quillmere::client
