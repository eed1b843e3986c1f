#include "quillmere/plugins/audio_element/render/audio_element_renderer.hpp"

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/audio_element/components.hpp"
#include "render/audio_card_upkeep.hpp"

namespace quillmere::plugins::audio_element {

AudioElementRenderer::AudioElementRenderer() : upkeep_(std::make_unique<AudioCardUpkeep>()) {}

AudioElementRenderer::~AudioElementRenderer() = default;

void AudioElementRenderer::update_world(core::WorldContext& world, std::span<const core::Entity> owned) {
  (void)owned;  // every card is laid out: one without a Transform is not the renderer's, but still counts
  any_playing_ = upkeep_->run(world);
}

std::optional<double> AudioElementRenderer::redraw_delay_ms() const {
  if (!any_playing_) return std::nullopt;
  return playing_redraw_delay_ms;
}

bool AudioElementRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<AudioSource>(entity);
}

std::span<const core::TypeId> AudioElementRenderer::watched_components() const {
  static const core::TypeId watched[] = {core::TypeId::of<core::Transform>(),   core::TypeId::of<AudioSource>(),
                                         core::TypeId::of<AudioPlayback>(),     core::TypeId::of<core::BoundingBox>(),
                                         core::TypeId::of<core::ZIndex>(),      core::TypeId::of<core::ZOrder>(),
                                         core::TypeId::of<core::Parent>()};
  return watched;
}

}  // namespace quillmere::plugins::audio_element
