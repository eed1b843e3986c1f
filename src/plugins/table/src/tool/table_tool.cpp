/*
 * The board tool that places a table where the primary button is released. It uses the row and
 * column counts last set by configure and then asks for the select tool, so one use places one
 * table. Escape switches to the select tool without creating anything, and other events are
 * reported as ignored.
 */
#include "quillmere/plugins/table/tool/table_tool.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::plugins::table {

namespace {

namespace te = core::tool_event;

constexpr std::string_view select_tool = "select";
constexpr std::uint16_t primary_button = 0;

core::ToolResponse handled_switching_to_select() {
  core::ToolResponse response = core::ToolResponse::handled();
  response.activate_tool = std::string(select_tool);
  return response;
}

// A whole number above 0 counts, limited to 12; a fraction (also 2.0), 0, a negative number or any other
// type gives the default.
std::uint64_t track_count(const nlohmann::json& settings, std::string_view key) {
  // The fallback 0 lets missing and unusable values share the one test below.
  const std::uint64_t count = core::json_fields::unsigned_or(settings, key, 0);
  if (count == 0) return TableTool::default_tracks;
  return std::min(count, TableTool::max_tracks);
}

}  // namespace

core::ToolResponse TableTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  if (const auto* up = std::get_if<te::PointerUp>(&event)) {
    if (up->button != primary_button) return core::ToolResponse::ignored();
    core::ToolResponse response = handled_switching_to_select();
    // The release point becomes the table's centre, and the commands go back in the response
    // instead of being applied here.
    const core::Vec2 at = context.input.world_position;
    response.commands = create_table(rows, cols, at.x, at.y, context.world);
    return response;
  }
  if (const auto* key = std::get_if<te::KeyDown>(&event)) {
    if (key->key == "Escape" || key->code == "Escape") return handled_switching_to_select();
  }
  return core::ToolResponse::ignored();
}

void TableTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

// Sets the default cursor, not whichever one was shown before activate.
void TableTool::deactivate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Default);
}

// Both counts are set on each call, so a key left out returns to the default instead of keeping
// its earlier value: {"rows": 20} gives 12 rows and the default number of columns.
void TableTool::configure(const nlohmann::json& settings) {
  rows = track_count(settings, "rows");
  cols = track_count(settings, "cols");
}

}  // namespace quillmere::plugins::table
