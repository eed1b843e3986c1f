#pragma once

#include <string_view>

namespace quillmere::core {

// World resource without data: present once the world has held a text box. Renderers whose resources only
// text needs (the emoji atlas of sticky notes) test for it before loading them.
struct TextPresent {
  static constexpr std::string_view type_path = "quillmere_plugin_text::system::TextPresent";

  friend constexpr bool operator==(const TextPresent&, const TextPresent&) = default;
};

}  // namespace quillmere::core
