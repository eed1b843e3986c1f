#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/ui_event.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::core {

// One element a tool response asks the host to create under a fresh identifier.
struct SpawnRequest {
  // The identifier the element had where it came from (a paste); keys the response's id map.
  std::optional<std::uint64_t> source;
  // The element's component JSON, in creation order.
  std::vector<nlohmann::json> components;
  // The new element joins the selection.
  bool select = false;
  // The new element joins the selection and, when it is the last such element of the response, in-place
  // editing starts on it.
  bool begin_editing = false;

  friend bool operator==(const SpawnRequest&, const SpawnRequest&) = default;
};

// Everything a tool wants done in answer to one event or frame; the board engine host carries it out in
// this order: tool switch, commands, new elements and their groups, events, zoom. Previews and the cursor
// go through the interaction state instead.
struct ToolResponse {
  // A cursor carried with the response; both constructors leave it absent and the host reads the
  // interaction state's cursor.
  std::optional<CursorKind> cursor;
  std::vector<WorldCommand> commands;
  std::vector<SpawnRequest> spawn_requests;
  // Index lists over `spawn_requests`; a list naming at least two created elements becomes a group of them.
  std::vector<std::vector<std::size_t>> groups;
  // Elements of this board that the references of pasted elements may name as they are (the container a
  // paste joins); a source id of the response's own elements still maps to its new element first.
  std::vector<Entity> board_references;
  std::vector<UiEvent> events;
  // The id of the tool to switch to.
  std::optional<std::string> activate_tool;
  // A world rectangle the view is zoomed to.
  std::optional<Rect> zoom_rect;
  // Part of the record's shape; false in both constructors and read by no path of the host yet.
  bool secondary_flag = false;
  // Whether the tool consumed the event.
  bool is_handled = false;

  // The tool did not use the event.
  static ToolResponse ignored() { return ToolResponse{}; }
  // The tool used the event and asks for nothing else.
  static ToolResponse handled() {
    ToolResponse response;
    response.is_handled = true;
    return response;
  }
};

}  // namespace quillmere::core
