#include "quillmere/core/crdt/stamp.hpp"

#include <atomic>
#include <limits>

namespace quillmere::core {

namespace {

constexpr std::uint64_t actor_multiplier = 0x779B97F4A7C15ULL;
constexpr std::uint64_t actor_mask = (std::uint64_t{1} << 52) - 1;

std::atomic<std::uint64_t> hosts_built{0};

}  // namespace

std::uint64_t host_actor(std::uint64_t unix_ms, std::uint64_t host_counter) {
  // Unsigned arithmetic: the shift drops the high bits and the product wraps modulo 2^64, as intended.
  return ((unix_ms << 16) ^ (host_counter * actor_multiplier)) & actor_mask;
}

std::uint64_t next_host_actor(const utils::Clock& clock) {
  const std::uint64_t counter = hosts_built.fetch_add(1, std::memory_order_relaxed) + 1;
  return host_actor(clock.now_unix_ms(), counter);
}

StampClock make_stamp_clock(const utils::Clock& clock) {
  return StampClock{.clock = &clock, .last_hlc = 0, .actor = next_host_actor(clock)};
}

Stamp next_stamp(StampClock& clock) {
  // The clock already gives whole milliseconds as an unsigned number (0 before the epoch).
  const std::uint64_t wall = clock.clock != nullptr ? clock.clock->now_unix_ms() : 0;
  // Past 2^64 - 1 there is no later value. Staying there would give every later stamp that one value and,
  // since every receiver raises its clock to the stamps it sees, spread it to every host of the board for
  // good; the clock starts again from the wall clock instead (never wrapping through last + 1).
  const bool exhausted = clock.last_hlc == std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t candidate = exhausted ? 0 : clock.last_hlc + 1;
  const std::uint64_t hlc = wall > candidate ? wall : candidate;
  clock.last_hlc = hlc;
  return Stamp{.hlc = hlc, .actor = clock.actor};
}

void observe_hlc(StampClock& clock, std::uint64_t seen_hlc) {
  if (seen_hlc > clock.last_hlc) clock.last_hlc = seen_hlc;
}

}  // namespace quillmere::core
