#pragma once

#include <string_view>

namespace quillmere::core {

// Puts an element into the overlay layer (it wins over BackLayer). Registry key "layer.overlay"; never
// written to JSON: only plug-ins and local commands create it.
struct OverlayLayer {
  static constexpr std::string_view type_path = "quillmere_core::components::z_layer::OverlayLayer";
  static constexpr std::string_view registry_key = "layer.overlay";

  friend constexpr bool operator==(const OverlayLayer&, const OverlayLayer&) = default;
};

// Puts an element into the back layer. Registry key "layer.back"; never written to JSON.
struct BackLayer {
  static constexpr std::string_view type_path = "quillmere_core::components::z_layer::BackLayer";
  static constexpr std::string_view registry_key = "layer.back";

  friend constexpr bool operator==(const BackLayer&, const BackLayer&) = default;
};

}  // namespace quillmere::core
