#pragma once

// The tool that places a table with one click: a release of the primary button spawns a table of the
// configured size centred on the pointer, and the select tool takes over. It has no preview and no drag.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::table {

// The spawn commands of a new table of rows × cols cells (columns 220 wide, rows 120 high) centred on
// (x, y): the table first, then its cells row by row. Reserves the table's id and then the cells' in the
// world and changes nothing else.
std::vector<core::WorldCommand> create_table(std::uint64_t rows, std::uint64_t cols, float x, float y,
                                             core::WorldContext& world);

class TableTool final : public core::Tool {
 public:
  static constexpr std::string_view tool_id = "table";
  static constexpr std::uint64_t default_tracks = 3;
  static constexpr std::uint64_t max_tracks = 12;

  std::string_view id() const override { return tool_id; }
  std::string_view icon() const override { return ""; }
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  core::ToolResponse update(core::ToolCallContext&) override { return core::ToolResponse::ignored(); }
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override { return "KeyB"; }
  // "rows" and "cols": a whole number above 0, at most 12; anything else, or a missing key, gives 3. Every
  // other key (the application's "spawn" among them) is ignored.
  void configure(const nlohmann::json& settings) override;

  std::uint64_t rows = default_tracks;
  std::uint64_t cols = default_tracks;
};

}  // namespace quillmere::plugins::table
