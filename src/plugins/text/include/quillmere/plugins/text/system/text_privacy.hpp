#pragma once

#include <string>
#include <string_view>

namespace quillmere::plugins::text {

// The board's privacy mode as a world resource for the text system: whether it is on and the text it
// shows in place of hidden content (empty: the system's own).
struct TextPrivacy {
  static constexpr std::string_view type_path = "quillmere_plugin_text::resources::TextPrivacy";
  std::string text;
  bool enabled = false;
};

}  // namespace quillmere::plugins::text
