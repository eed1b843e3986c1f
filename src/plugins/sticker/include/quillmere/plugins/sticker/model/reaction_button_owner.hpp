#pragma once

#include <string_view>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::plugins::sticker {

// On each reaction badge and add-reaction button entity: the sticky note the button belongs to.
struct ReactionButtonOwner {
  static constexpr std::string_view type_path = "quillmere_plugin_sticker::reaction::ReactionButtonOwner";

  core::Entity sticker;

  friend constexpr bool operator==(const ReactionButtonOwner&, const ReactionButtonOwner&) = default;
};

}  // namespace quillmere::plugins::sticker
