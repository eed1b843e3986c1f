#pragma once

// The per-thread timers of the connector element's work in one frame: routing adjustments, end resolution
// and the preparation's own scans. The geometry adds to them; the renderer's preparation zeroes them at its
// start and reads them at its end.

#include "quillmere/utils/clock.hpp"

namespace quillmere::plugins::line_element {

// Milliseconds spent in one preparation, per thread.
struct PrepareTimers {
  double route_ms = 0.0;
  double resolve_ms = 0.0;
  double scan_ms = 0.0;
};

// This thread's timers.
PrepareTimers& prepare_timers();

// A steady reading of the clock in milliseconds, for measuring phases.
double steady_ms(const utils::Clock& clock);

}  // namespace quillmere::plugins::line_element
