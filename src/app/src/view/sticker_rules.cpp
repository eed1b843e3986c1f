/*
 * Registers sticky notes as one kind with two tools behind a single palette entry, and starts the
 * tool that the presets ask for. sticker_tool_settings serves both as the registered callback of
 * the plain tool and in direct activation, so a change to the settings reaches both paths.
 */
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_actions.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/state/tool_presets.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/texts/board_bar_texts.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "quillmere/renderer/host/host.hpp"

// Sticky notes: the sticker tool with its colours, and the stack tool that the toolbar shows as the sticker
// tool.
namespace kavelo::app {

namespace {

constexpr std::string_view note_tool = "sticker";
constexpr std::string_view stack_tool = "sticker-stack";

nlohmann::json sticker_tool_settings(const ToolPresets& presets) {
  return nlohmann::json{{"color", presets.sticker_color}, {"authorUserId", ""}, {"authorDisplayName", ""}};
}

}  // namespace

// Stack mode changes only the tool's name; both tools are started with the same settings, built
// here from the presets before the task is handed over.
void activate_sticker_tool(const AppState& state, UiThreadSlots& slots) {
  const ToolPresets& presets = state.tool_presets;
  block_on_board_task(slots, presets.sticker_stack_mode ? stack_tool : note_tool, sticker_tool_settings(presets));
}

ElementKindRules sticker_rules() {
  ElementKindRules rules;
  rules.kind = "sticker";
  rules.tools.push_back({std::string(note_tool), {}, ToolOptions::Sticker, {}, sticker_tool_settings});
  // Has no options and no settings callback of its own, so a search for the tool with sticker
  // options finds the plain tool, and asking for this tool's own options gives nothing.
  rules.tools.push_back({std::string(stack_tool), std::string(note_tool), std::nullopt, {}, {}});
  rules.palette = PaletteEntry{.tool = "sticker",
                               .tooltip = texts::tools::kStickers,
                               .icon = tool_icons::kSticker,
                               .flyout = ToolFlyout::Opens,
                               .order = 110};
  // The notes show their authors' names while the board's setting says so.
  rules.on_board_setting = [](quillmere::renderer::Host& host, BoardSetting setting, const nlohmann::json& value) {
    // Other board settings are ignored; the value is passed on to the plug-in under its own key
    // without being checked here.
    if (setting == BoardSetting::ShowAuthors) host.configure_plugin("sticker", nlohmann::json{{"showAuthors", value}});
  };
  rules.list_entries = {{rules.kind, std::string(texts::board_bar::kSticker), std::string(tool_icons::kSticker)}};
  return rules;
}

}  // namespace kavelo::app
