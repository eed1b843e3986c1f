#pragma once

// The clock of a board engine, published in its world so that systems and element hooks (the caret's blink
// time, for one) read the same time as the host and tests can drive them with a manual clock.

namespace quillmere::utils {
class Clock;
}

namespace quillmere::core {

struct WorldContext;

struct WorldClock {
  const utils::Clock* clock = nullptr;  // must outlive the world; null reads the system clock
};

// Wall-clock milliseconds since the Unix epoch from the world's clock, else from the system clock.
double world_now_ms(const WorldContext& world);

}  // namespace quillmere::core
