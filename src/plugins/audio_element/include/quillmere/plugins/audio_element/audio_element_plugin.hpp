#pragma once

#include <optional>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::audio_element {

// Whether the entity is an audio card: it carries an AudioSource.
bool owns_audio_source(const core::WorldContext& world, core::Entity entity);

// Whether the entity is one of a card's click areas: it carries an AudioHitTarget.
bool is_audio_hit_target(const core::WorldContext& world, core::Entity entity);

// The element plug-in of kind "audio-element" (its elements are of kind "audio"): registers the
// "audio.source" codec and two behaviours, the card's (resized by one factor for both axes, so that it
// keeps its proportions) and the click areas' (fixed, never moved or resized). No panel property changes
// reach cards through it.
class AudioElementPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "audio-element";

  std::string_view kind() const override { return kind_name; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // {"url", "object_key", "filename", "duration"}; none without an AudioSource.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  // Appends the card's pair, then the click area's.
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
};

}  // namespace quillmere::plugins::audio_element
