/*
 * Gives audio card tests a renderer that can run without a real graphics device. A test adds
 * cards, calls frame to run prepare over them, and then looks at the draw items or the uniforms.
 * Uniforms can be read from two sides: the renderer's own record of a card, and the bytes that
 * reached the device's queue. Cards, visible set, camera and interaction are kept between frames,
 * so a test can change one of them and prepare again.
 */
#pragma once

// An audio renderer on the null back end with a world around it: cards made through the codec, frames run
// through prepare, the uniforms the queue received read back.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/audio_element/audio_element_plugin.hpp"
#include "quillmere/plugins/audio_element/components.hpp"
#include "quillmere/plugins/audio_element/render/audio_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace quillmere::plugins::audio_element::testing {

struct AudioCardBoard {
  // With false the renderer is left without its set-up, for tests that run that step themselves or
  // go without it.
  explicit AudioCardBoard(bool set_up = true)
      : device(std::make_shared<gpu::null::NullDevice>()), state(renderer::headless_gpu_state(device)) {
    AudioElementPlugin{}.register_components(registry);
    if (set_up) {
      const auto made = renderer.set_up(state);
      EXPECT_TRUE(made) << (made ? "" : made.error().message);
    }
    // Drops what set-up recorded, so last_written finds writes made after this point.
    device->clear();
  }

  core::Entity add_card(const nlohmann::json& component) {
    const core::Entity card = world.spawn();
    const auto created = registry.factory_for_name("audio.source")->create(world, card, component);
    EXPECT_TRUE(created) << (created ? "" : created.error().text);
    entities.push_back(card);
    visible.insert(card);
    return card;
  }

  std::vector<renderer::DrawItem> frame() { return frame_of(entities); }
  // The list may leave out cards that are still in the visible set, since that set is passed on
  // unchanged.
  std::vector<renderer::DrawItem> frame_of(const std::vector<core::Entity>& list) {
    renderer::FrameContext context;
    context.gpu = &state;
    context.visible = &visible;
    context.camera = camera;
    context.interaction = interaction ? &*interaction : nullptr;
    std::vector<renderer::DrawItem> items;
    renderer.prepare(world, list, context, items);
    return items;
  }

  // The uniform the card's buffer holds, as the renderer last wrote it.
  std::optional<AudioUniform> uniform_of(core::Entity card) const {
    // No record for the card gives an empty result, not a uniform of zeros.
    const AudioCardGpu* found = renderer.cards().find(card);
    if (found == nullptr) return std::nullopt;
    return found->written;
  }
  // The last 64 bytes the queue received for any card's buffer.
  std::optional<AudioUniform> last_written() const {
    const auto& writes = device->writes();
    // Searched from the newest write back. Label and size must both match, so the byte copy fills
    // the uniform exactly.
    for (auto write = writes.rbegin(); write != writes.rend(); ++write) {
      if (write->label != "audio_uniform_buffer" || write->data.size() != sizeof(AudioUniform)) continue;
      AudioUniform uniform;
      std::memcpy(&uniform, write->data.data(), sizeof(AudioUniform));
      return uniform;
    }
    return std::nullopt;
  }

  // The device must stay declared before the state, because members are initialised in this order
  // and the state is built from the device.
  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  AudioElementRenderer renderer;
  core::WorldContext world;
  std::vector<core::Entity> entities;
  core::EntitySet visible;
  renderer::Camera camera{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
  std::optional<core::InteractionState> interaction;
};

}  // namespace quillmere::plugins::audio_element::testing
