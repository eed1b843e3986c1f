/*
 * Fills one world with pen and highlighter strokes, keeps their entities in two lists, and runs
 * either renderer's prepare over a chosen list. The constructor initialises both renderers on the
 * shared GPU state before it spawns the strokes, and clears the device last, so that set-up calls
 * stay out of later counts. What the renderers keep per entity lives on in the board between
 * calls, while each prepare gets a new frame context and returns a new item list.
 */
#pragma once

// 3,000 pen strokes of 50 points and highlighter strokes beside them, with both renderers on the null back
// end.

#include <cmath>
#include <memory>
#include <vector>

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/highlighter/render/highlighter_renderer.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen_element/render/pen_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace kavelo::bench {

inline constexpr int board_stroke_count = 3000;

template <typename G>
quillmere::core::Entity spawn_stroke(quillmere::core::WorldContext& world, int index, int points, float step,
                                     float thickness) {
  using namespace quillmere;
  // Strokes sit on a grid of 60 columns, 120 units apart across and 80 down: index 61 starts at
  // (120, 80). A stroke of 50 points at step 2 is 98 units long, so it ends before the next
  // column.
  G geometry;
  const float x0 = static_cast<float>(index % 60) * 120.0f;
  const float y0 = static_cast<float>(index / 60) * 80.0f;
  for (int p = 0; p < points; ++p) {
    geometry.points.push_back({x0 + step * static_cast<float>(p), y0 + 10.0f * std::sin(0.4f * static_cast<float>(p))});
  }
  geometry.thickness = thickness;
  const core::Entity entity = world.spawn();
  (void)world.insert_component(entity, core::stroke_local_bounds(geometry));
  (void)world.insert_component(entity, geometry);
  (void)world.insert_component(entity, core::Transform{});
  return entity;
}

struct StrokeBoard {
  // `marker_points` and `marker_step` shape the highlighter strokes (one chunk each when short).
  StrokeBoard(int marker_points, float marker_step)
      : device(std::make_shared<quillmere::gpu::null::NullDevice>()),
        state(quillmere::renderer::headless_gpu_state(device)) {
    using namespace quillmere;
    pens.init(state);
    markers.init(state);
    for (int i = 0; i < board_stroke_count; ++i) {
      pen_entities.push_back(spawn_stroke<plugins::pen::PenGeometry>(world, i, 50, 2.0f, 3.0f));
      marker_entities.push_back(spawn_stroke<plugins::pen::HighlighterGeometry>(world, i, marker_points, marker_step, 20.0f));
    }
    device->clear();
  }

  template <typename R>
  std::vector<quillmere::renderer::DrawItem> prepare(R& renderer, const std::vector<quillmere::core::Entity>& listed,
                                                     quillmere::core::InteractionState* interaction = nullptr) {
    // A null interaction, the default, means the frame carries no overrides.
    quillmere::renderer::FrameContext frame;
    frame.gpu = &state;
    frame.interaction = interaction;
    std::vector<quillmere::renderer::DrawItem> items;
    // One item per entity is only the starting capacity; the vector grows if a renderer emits
    // more.
    items.reserve(listed.size());
    renderer.prepare(world, listed, frame, items);
    return items;
  }

  // Must stay declared before state, whose initialiser reads it: members are initialised in
  // declaration order.
  std::shared_ptr<quillmere::gpu::null::NullDevice> device;
  quillmere::renderer::GpuState state;
  quillmere::core::WorldContext world;
  quillmere::plugins::pen_element::PenElementRenderer pens;
  quillmere::plugins::highlighter::HighlighterRenderer markers;
  std::vector<quillmere::core::Entity> pen_entities;
  std::vector<quillmere::core::Entity> marker_entities;
};

}  // namespace kavelo::bench
