#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmere/utils/color.hpp"

namespace quillmere::core {

// One named glyph of a vector icon atlas drawn at a size; text boxes draw their emoji with them, which is
// why it is kept in the core: the text plug-in, which the icon plug-in builds on, and buttons carry it too.
// The icon plug-in names its record (svg/components.hpp).
struct SvgIconSource {
  static constexpr std::string_view type_path = "quillmere_plugin_svg::components::SvgIconSource";

  std::string icon;
  std::string atlas;
  float width = 0.0f;
  float height = 0.0f;
  std::optional<utils::Color> color;
  float opacity = 1.0f;

  friend bool operator==(const SvgIconSource&, const SvgIconSource&) = default;
};

}  // namespace quillmere::core
