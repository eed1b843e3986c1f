#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"

namespace quillmere::renderer {

// One event other users' edits arrive in, as the connection received it.
struct RemoteEvent {
  // Commands in wire ids.
  struct Commands {
    std::vector<core::WorldCommand> commands;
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

// What applying one batch of remote events came to, summed over its events.
struct RemoteBatchReport {
  bool resynced = false;          // the batch held a resync: nothing of it was applied
  std::size_t applied = 0;        // commands carried out, despawns included
  std::size_t skipped = 0;        // commands on wire ids this world does not know
  std::size_t failed = 0;         // commands whose application failed (each logged)
  std::size_t unreadable = 0;     // events of operations that did not read (each logged, left out)
  bool despawned = false;         // a despawn was carried out
};

}  // namespace quillmere::renderer
