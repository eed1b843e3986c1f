#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/view/tool_options_rules.hpp"
#include "update/handlers.hpp"

// The flyouts that place a new element at once (frames, tables, animations) and the reaction picker of a
// sticky note. The tool whose bar the flyout is, which the kind's rules give, is activated with settings
// that make it spawn immediately; without a board only the state changes.
namespace kavelo::app {

namespace {

void place_with_tool_of(HandlerContext& context, ToolOptions bar, const nlohmann::json& settings) {
  if (const KindTool* tool = tool_with_options(bar, kind_rules(context.slots))) {
    block_on_board_task(context.slots, tool->id, settings);
  }
}

}  // namespace

Task handle(HandlerContext& context, msg::FramePresetPicked&& message) {
  context.state.tool_presets.frame_preset = message.preset;
  const nlohmann::json settings = {{"size", std::move(message.preset)}, {"spawn", true}, {"focus", true}};
  place_with_tool_of(context, ToolOptions::Frame, settings);
  context.state.board.open_tool_menu.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::TableSizePicked&& message) {
  context.state.tool_presets.table_rows = message.rows;
  context.state.tool_presets.table_cols = message.cols;
  const nlohmann::json settings = {{"rows", message.rows}, {"cols", message.cols}, {"spawn", true}};
  place_with_tool_of(context, ToolOptions::Table, settings);
  context.state.board.open_tool_menu.reset();
  return Task::none();
}

// Only the grid's highlight follows the pointer: no tool, no board.
Task handle(HandlerContext& context, msg::TableSizeHovered&& message) {
  context.state.tool_presets.table_rows = message.rows;
  context.state.tool_presets.table_cols = message.cols;
  return Task::none();
}

Task handle(HandlerContext& context, msg::AnimationPicked&& message) {
  const nlohmann::json settings = {{"filePath", std::move(message.file_path)}};
  place_with_tool_of(context, ToolOptions::Animation, settings);
  context.state.board.open_tool_menu.reset();
  return Task::none();
}

// The picker's target is used once. Picking the emoji the user already gave takes it back.
Task handle(HandlerContext& context, msg::ReactionPicked&& message) {
  const std::optional<ReactionTarget> target = std::exchange(context.state.board.reaction_target, std::nullopt);
  if (!target) return Task::none();
  const std::optional<UserProfile>& profile = context.state.session.profile;
  const std::string user_id = profile ? profile->id : std::string();
  const std::string username = profile ? profile->username : std::string();
  toggle_sticker_reaction(context.slots, target->sticker_id, message.emoji, user_id, username);
  return Task::none();
}

}  // namespace kavelo::app
