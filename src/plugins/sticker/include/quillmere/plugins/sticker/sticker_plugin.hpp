#pragma once

#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::sticker {

// The element plug-in of kind "sticker": claims sticky notes and stacks (sticker_plugin_owns) and registers
// the "sticker" codec.
class StickerPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "sticker";

  std::string_view kind() const override { return kind_name; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
};

}  // namespace quillmere::plugins::sticker
