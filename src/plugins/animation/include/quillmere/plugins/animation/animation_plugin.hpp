#pragma once

#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::animation {

class AnimationSizeCache;

// Whether the entity is an animation element: it carries an Animation. The one test of the kind, for the
// behaviour's matcher and the plug-in's ownership alike.
bool owns_animation(const core::WorldContext& world, core::Entity entity);

// The element plug-in of kind "animation": registers the "animation" codec and appends the animation
// behaviour, which picks an element only where its composition lies inside its box. Animations have no
// properties, type tags or property changes.
class AnimationPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "animation";

  // The behaviour reads composition sizes from the process-wide table.
  AnimationPlugin();
  // ... or from this one, which must outlive every behaviour the plug-in registers.
  explicit AnimationPlugin(const AnimationSizeCache& sizes);

  std::string_view kind() const override { return kind_name; }
  // An element without its type is an animation when it carries one.
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override {
    return core::kind_if_carried(world, components, entity, "animation", kind_name, 0);
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;

 private:
  const AnimationSizeCache* sizes_;
};

}  // namespace quillmere::plugins::animation
