#pragma once

#include <optional>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::video_element {

// Whether the entity is a video element: it carries a VideoSource. Only looks the component up; the
// plug-in's ownership and the element behaviour's matcher.
bool owns_video_source(const core::WorldContext& world, core::Entity entity);

// Whether the entity gets the fixed box behaviour: it carries a VideoHitTarget.
bool is_video_hit_target(const core::WorldContext& world, core::Entity entity);

// The element plug-in of kind "video-element": registers the "video.source" codec and two behaviours
// (the card's, with its ratio kept and corner handles only, and the fixed box of hit targets) and
// describes a card to the application. Property changes do not reach cards through it.
class VideoPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "video-element";

  std::string_view kind() const override { return kind_name; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // {"url", "object_key", "filename", "duration"}; none without a VideoSource. The poster, the size and
  // the placement are not part of it.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  // Appends the card's pair, then the hit target's, at the end of the list.
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
};

}  // namespace quillmere::plugins::video_element
