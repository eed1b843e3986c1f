#pragma once

#include <cstddef>

#include "quillmere/core/commands/remote_event.hpp"

namespace quillmere::renderer {

using core::RemoteEvent;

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
