#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillmere::core::text {

// One run of styled text to draw: the component of text elements, and the render component that sticky
// notes, buttons, votes and laid-out text boxes attach to their own text entities, which is why it is kept
// in the core: buttons and votes do not build on the text plug-in. Never written to element JSON; the text
// element plug-in names its record (text_element/components.hpp).
struct TextContent {
  static constexpr std::string_view type_path = "quillmere_plugin_text_element::components::TextContent";

  std::string text;  // UTF-8; "\n" breaks a line
  std::string font_id = std::string(default_font_id());
  std::optional<float> z;  // only takes part in change detection
  std::array<float, 4> color{0.0f, 0.0f, 0.0f, 1.0f};
  std::optional<std::array<float, 4>> extra_color;  // carried along, never drawn with
  std::optional<std::array<float, 2>> pivot;        // world point: rotation and scaling centre
  float font_size = 0.0f;                           // world units
  float extra_line_spacing = 0.0f;                  // added to the line advance, world units
  bool bold = false;
  bool italic = false;
  bool fixed_screen_size = false;
  // Drawn centred on its position both ways (a label placed by its centre) instead of from its first
  // baseline's start there. Set by whoever makes the text entity; no JSON carries it.
  bool centred = false;

  static constexpr std::string_view default_font_id() { return "roboto"; }

  TextContent() = default;
  TextContent(std::string content, float size) : text(std::move(content)), font_size(size) {}

  TextContent with_font_id(std::string id) && {
    font_id = std::move(id);
    return std::move(*this);
  }

  // The font store's style number: italic * 2 + bold.
  unsigned style() const { return (italic ? 2u : 0u) + (bold ? 1u : 0u); }

  friend bool operator==(const TextContent&, const TextContent&) = default;
};

}  // namespace quillmere::core::text
