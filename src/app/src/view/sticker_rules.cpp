#include <nlohmann/json.hpp>

#include "kavelo/app/state/tool_presets.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "quillmere/renderer/host/host.hpp"

// Sticky notes: the sticker tool with its colours, and the stack tool that the toolbar shows as the sticker
// tool.
namespace kavelo::app {

ElementKindRules sticker_rules() {
  ElementKindRules rules;
  rules.kind = "sticker";
  rules.tools.push_back({"sticker", {}, ToolOptions::Sticker, {}, [](const ToolPresets& presets) {
                           return nlohmann::json{
                               {"color", presets.sticker_color}, {"authorUserId", ""}, {"authorDisplayName", ""}};
                         }});
  rules.tools.push_back({"sticker-stack", "sticker", std::nullopt, {}, {}});
  rules.palette = PaletteEntry{.tool = "sticker",
                               .tooltip = texts::tools::kStickers,
                               .icon = tool_icons::kSticker,
                               .flyout = ToolFlyout::Opens,
                               .order = 110};
  // The notes show their authors' names while the board's setting says so.
  rules.on_board_setting = [](quillmere::renderer::Host& host, BoardSetting setting, const nlohmann::json& value) {
    if (setting == BoardSetting::ShowAuthors) host.configure_plugin("sticker", nlohmann::json{{"showAuthors", value}});
  };
  return rules;
}

}  // namespace kavelo::app
