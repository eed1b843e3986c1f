#pragma once

#include <cstdint>

#include "quillmere/utils/clock.hpp"

namespace quillmere::core {

// The stamp of one CRDT operation: the issuing host's hybrid logical clock value (Unix milliseconds) and
// the host's actor identifier.
struct Stamp {
  std::uint64_t hlc = 0;
  std::uint64_t actor = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// The clock state of one engine host: the last issued hlc and the host's actor. Time is read only through
// `clock`, which must outlive this state.
struct StampClock {
  const utils::Clock* clock = nullptr;
  std::uint64_t last_hlc = 0;
  std::uint64_t actor = 0;
};

// A new host's actor: (unix_ms << 16) xor (k x 0x779B97F4A7C15 mod 2^64), kept to its low 52 bits, where k
// counts the hosts built by this process from 1.
std::uint64_t next_host_actor(const utils::Clock& clock);
// The same combination for a given time and counter value.
std::uint64_t host_actor(std::uint64_t unix_ms, std::uint64_t host_counter);

// A clock state for a new host: last hlc 0 and a fresh actor.
StampClock make_stamp_clock(const utils::Clock& clock);

// Issues the next stamp: the larger of the wall clock and last hlc + 1, so stamps follow the wall clock
// while it moves ahead and still grow by one when issued faster than once a millisecond or when the clock
// goes back. Once the last hlc has reached 2^64 - 1 (a received stamp of that size, or the stamp after one
// of 2^64 - 2) no larger value exists: the next stamp is the wall clock reading (0 before the epoch) and the
// count goes on from there, so the clock is neither wrapped nor pinned at the top.
Stamp next_stamp(StampClock& clock);

// Raises the last hlc to `seen_hlc` when that is larger, so later local stamps come after every stamp seen
// (0, from an empty batch, changes nothing).
void observe_hlc(StampClock& clock, std::uint64_t seen_hlc);

}  // namespace quillmere::core
