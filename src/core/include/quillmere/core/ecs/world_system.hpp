#pragma once

namespace quillmere::core {

struct WorldContext;
struct InteractionState;

// A per-frame pass over the world that may change it. The host runs its systems with its interaction state;
// the render runtime runs the late systems after the renderers' world updates (also on drag frames) with the
// frame's state too. A system may keep state between frames; systems run one at a time on the engine's thread.
class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  virtual void run(WorldContext& world, InteractionState* interaction) = 0;
};

}  // namespace quillmere::core
