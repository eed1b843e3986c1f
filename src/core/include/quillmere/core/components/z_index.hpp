#pragma once

#include <cstdint>
#include <string_view>

namespace quillmere::core {

// An element's stacking within its layer (larger above) and the layer itself. No registry key: never
// exchanged as JSON. An element without one stacks as value 0.
struct ZIndex {
  static constexpr std::string_view type_path = "quillmere_core::components::z_index::ZIndex";

  static constexpr std::uint8_t back_layer = 0;
  static constexpr std::uint8_t normal_layer = 1;
  static constexpr std::uint8_t overlay_layer = 2;

  std::int32_t value = 0;
  std::uint8_t layer = normal_layer;

  friend constexpr bool operator==(const ZIndex&, const ZIndex&) = default;
};

// The compact draw level of an element within its layer, from 1. No registry key.
struct ZOrder {
  static constexpr std::string_view type_path = "quillmere_core::components::z_index::ZOrder";

  std::uint32_t level = 1;

  friend constexpr bool operator==(const ZOrder&, const ZOrder&) = default;
};

}  // namespace quillmere::core
