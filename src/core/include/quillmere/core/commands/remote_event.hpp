#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"

namespace quillmere::core {

// One event other users' edits arrive in, as a board's realtime connection received it. The connection
// hands it on and the engine host applies it, so both speak this one record.
struct RemoteEvent {
  // Commands in wire ids.
  struct Commands {
    std::vector<WorldCommand> commands;
  };
  // CRDT operations as received, read by the host.
  struct Ops {
    std::vector<nlohmann::json> ops;
  };
  // The id range the service assigned to this client.
  struct IdOrdinal {
    std::uint64_t ordinal = 0;
  };
  // The board must be reloaded from its latest snapshot.
  struct Resync {};

  std::variant<Commands, Ops, IdOrdinal, Resync> value;
};

}  // namespace quillmere::core
