#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "quillmere/renderer/host/host.hpp"

// Icons: the icon tool, whose palette entry opens the icon and emoji catalogue, and the pick of an icon from
// it, which has the icon plug-in load the set's atlas before the tool places the icon.
namespace kavelo::app {

void pick_board_icon(quillmere::renderer::Host& host, std::string_view name, bool emoji) {
  using nlohmann::json;
  if (emoji) {
    preload_svg_atlas(host, emoji_atlas_url, json{{"iconName", std::string(name)}, {"atlas", std::string(emoji_atlas_url)}});
  } else {
    preload_svg_atlas(host, icon_atlas_url, json{{"iconName", std::string(name)}});
  }
}

void preload_svg_atlas(quillmere::renderer::Host& host, std::string_view atlas_url, const nlohmann::json& icon_settings) {
  host.configure_plugin("svg", nlohmann::json{{"preloadAtlas", std::string(atlas_url)}});
  host.activate_tool("svg", icon_settings);
}

ElementKindRules svg_rules() {
  ElementKindRules rules;
  rules.kind = "svg";
  rules.tools.push_back({"svg", {}, std::nullopt, {}, {}});
  rules.palette = PaletteEntry{.tool = "svg",
                               .tooltip = texts::tools::kIcons,
                               .icon = tool_icons::kSmile,
                               .flyout = ToolFlyout::Only,
                               .icon_picker = true,
                               .order = 70};
  return rules;
}

}  // namespace kavelo::app
