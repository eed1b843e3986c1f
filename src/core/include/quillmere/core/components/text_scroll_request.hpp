#pragma once

#include <string_view>

namespace quillmere::core {

// A request to scroll an element's text by `delta` (layout units, positive downwards), left on the element
// by a click action and consumed by the text system on its next pass. No registry key: it never travels.
struct TextScrollRequest {
  static constexpr std::string_view type_path = "quillmere_core::components::text_scroll::TextScrollRequest";

  float delta = 0.0f;

  friend constexpr bool operator==(const TextScrollRequest&, const TextScrollRequest&) = default;
};

}  // namespace quillmere::core
