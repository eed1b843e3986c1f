#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::button {

// The element plug-in of kind "button". Buttons arrive in board data (there is no tool that makes them);
// the plug-in registers their "button" codec and puts the button behaviour in front of every other, so that
// whatever carries the button marker (board buttons, reaction buttons, vote badges) is handled as a button.
class ButtonPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "button";

  std::string_view kind() const override { return kind_name; }
  // Whether the entity carries the button marker.
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // ["button"] for an entity the plug-in owns; every plug-in is asked about every entity, so others get none.
  std::vector<std::string> type_tags(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
};

}  // namespace quillmere::plugins::button
