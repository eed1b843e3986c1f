#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_actions.hpp"
#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/update/icon_catalogue.hpp"
#include "kavelo/app/view/tool_palette_rules.hpp"
#include "update/handlers.hpp"

// The insert panel's icon and emoji library: the catalogue loads, the search text, the shown set and the
// pick that arms the board's icon tool.
namespace kavelo::app {

namespace {

IconCatalogue& catalogue_of(AppState& state, bool emoji) {
  return emoji ? state.board.emoji_catalogue : state.board.icon_catalogue;
}

// The next name of the set off the end of `pending`, as one picture request.
Task request_next_icon(AppState& state, bool emoji) {
  IconCatalogue& catalogue = catalogue_of(state, emoji);
  if (catalogue.pending.empty()) return Task::none();
  std::string name = std::move(catalogue.pending.back());
  catalogue.pending.pop_back();
  return load_icon_svg(state, emoji, std::move(name));
}

}  // namespace

Task ensure_icon_catalogue(const AppState& state, bool emoji) {
  const IconCatalogue& catalogue = emoji ? state.board.emoji_catalogue : state.board.icon_catalogue;
  if (catalogue.names) return Task::none();
  return start_asset_manifest_fetch(state, emoji);
}

Task handle(HandlerContext& context, msg::IconManifestLoaded&& message) {
  IconCatalogue& catalogue = catalogue_of(context.state, message.emoji);
  catalogue.pending.assign(message.names.rbegin(), message.names.rend());
  catalogue.names = std::move(message.names);
  std::vector<Task> requests;
  for (std::size_t i = 0; i < icon_requests_in_flight; ++i) {
    Task next = request_next_icon(context.state, message.emoji);
    if (next.is_none()) break;
    requests.push_back(std::move(next));
  }
  return Task::batch(std::move(requests));
}

Task handle(HandlerContext& context, msg::IconSvgLoaded&& message) {
  catalogue_of(context.state, message.emoji).svgs.insert_or_assign(std::move(message.name), std::move(message.svg));
  return request_next_icon(context.state, message.emoji);
}

Task handle(HandlerContext& context, msg::IconSearchEdited&& message) {
  context.state.board.icon_search = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::IconSetSelected&& message) {
  context.state.board.icon_set_emoji = message.emoji;
  return ensure_icon_catalogue(context.state, message.emoji);
}

// The tool becomes the icon picker's and the flyout closes even without a board, so the palette shows the
// choice.
Task handle(HandlerContext& context, msg::IconPicked&& message) {
  const bool emoji = context.state.board.icon_set_emoji;
  with_active_board(context.slots, [&](BoardInstance& board) {
    if (!board.engine) return;
    quillmere::renderer::Host& host = *board.engine;
    if (board.board_runtime) {
      run_board_task(*board.board_runtime, [&] { pick_board_icon(host, message.name, emoji); });
    } else {
      pick_board_icon(host, message.name, emoji);
    }
  });
  if (const PaletteEntry* picker = icon_picker_entry(kind_rules(context.slots))) {
    context.state.board.current_tool = picker->tool;
  }
  context.state.board.open_tool_menu.reset();
  return Task::none();
}

}  // namespace kavelo::app
