#pragma once

#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::sticker {

// The element plug-in of kind "sticker": claims sticky notes and stacks (sticker_plugin_owns) and registers
// the "sticker" codec, and puts the stack's and the note's behaviours before every other.
class StickerPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "sticker";

  std::string_view kind() const override { return kind_name; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  // The note pair, then the stack pair, each at the front: a stack's matcher is asked first, so an entity
  // with both markers behaves as a stack, and the shape's matchers (a note has a shape geometry and a text
  // box) are never reached for either.
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
};

}  // namespace quillmere::plugins::sticker
