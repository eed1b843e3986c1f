#pragma once

// The renderer of "audio-element": lays every audio card out in the world (its height, its click areas and
// its two texts, which the text element draws) and draws the card bodies.

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::plugins::audio_element {

class AudioCardUpkeep;

class AudioElementRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "audio-element";
  // How soon the runtime should draw again while a card plays, in milliseconds.
  static constexpr double playing_redraw_delay_ms = 80.0;

  AudioElementRenderer();
  ~AudioElementRenderer() override;
  AudioElementRenderer(const AudioElementRenderer&) = delete;
  AudioElementRenderer& operator=(const AudioElementRenderer&) = delete;

  std::string_view name() const override { return renderer_name; }

  // Orphaned owned entities go, then every card with a Transform is laid out.
  void update_world(core::WorldContext& world, std::span<const core::Entity> owned) override;
  // While a card plays, its time and progress move without any other change.
  bool keep_animating() const override { return any_playing_; }
  std::optional<double> redraw_delay_ms() const override;
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // Transform, AudioSource, AudioPlayback, BoundingBox, ZIndex, ZOrder, Parent.
  std::span<const core::TypeId> watched_components() const override;

  bool any_playing() const { return any_playing_; }

 private:
  std::unique_ptr<AudioCardUpkeep> upkeep_;
  bool any_playing_ = false;
};

}  // namespace quillmere::plugins::audio_element
