/*
 * Settings change the screen's state first, so they hold even with no board open, and then the
 * active board's host. with_active_host is the common way to that host; through tell_kinds a
 * setting reaches the plug-ins of the element kinds, while the clear colour and the privacy mode
 * go to the host directly. A title must also reach the tab and the service, and an export answers
 * later with ImageExported.
 */
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_actions.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/service/board_change_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/tasks/timer_tasks.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/text/system/text_privacy.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/log.hpp"
#include "update/handlers.hpp"

// The board's title, the elements list's select and focus, the settings menu's board settings and the
// image exports. The settings go to the open board's plug-ins and renderers at once and are remembered
// for the screens; the exports report their outcome in a short notice.
namespace kavelo::app {

namespace {

namespace core = quillmere::core;
using nlohmann::json;
using quillmere::renderer::Host;

// Runs `work` with the active board's host; nothing without one.
template <typename Work>
void with_active_host(UiThreadSlots& slots, Work&& work) {
  // Two things can be absent: an active board, and the board's engine. In either case work is not
  // called, so callers must not rely on it having run.
  with_active_board(slots, [&](BoardInstance& board) {
    if (board.engine) work(*board.engine);
  });
}

// The changed setting goes to the plug-ins of the kinds whose rules follow it.
void tell_kinds(const UiThreadSlots& slots, Host& host, BoardSetting setting, const json& value) {
  for (const ElementKindRules& kind : kind_rules(slots).kinds()) {
    if (kind.on_board_setting) kind.on_board_setting(host, setting, value);
  }
}

// The smallest rectangle holding both, or b alone when there is no first one. Corners (0, 0) to
// (10, 10) joined with (5, -5) to (20, 8) give (0, -5) to (20, 10).
std::optional<core::Rect> united(std::optional<core::Rect> a, const core::Rect& b) {
  if (!a) return b;
  return core::Rect{std::min(a->min_x, b.min_x), std::min(a->min_y, b.min_y), std::max(a->max_x, b.max_x),
                    std::max(a->max_y, b.max_y)};
}

// An entity's own bounds win. Failing those, the boxes of its group's members are joined, skipping
// members no longer in the world and those without a box. An entity with neither gives nothing,
// and FocusElement then leaves the view where it is.
std::optional<core::Rect> focus_rect(const Host& host, core::Entity entity) {
  const auto& behaviors = host.plugin_registry->behaviors;
  if (auto own = core::behavior_world_bounds(behaviors, host.world_state(), entity)) return own;
  const auto members = host.world_state().get<core::GroupMembers>(entity);
  if (!members) return std::nullopt;
  std::optional<core::Rect> all;
  for (const core::Entity member : members->members) {
    if (!host.world_state().world.contains(member)) continue;
    if (const auto box = core::behavior_world_bounds(behaviors, host.world_state(), member)) all = united(all, *box);
  }
  return all;
}

// A colour channel as the renderers take it: the byte over 255 at 32-bit precision. The single-precision
// division gives, for every byte, the double-precision quotient rounded to 32 bits; it is written so
// because GCC 12 vectorises the three double divisions and drops their rounding.
double unit_channel(std::uint8_t byte) { return static_cast<float>(byte) / 255.0F; }

Task export_as(HandlerContext& context, std::string_view format, std::optional<std::uint32_t> max_px) {
  // The panel closes before the export starts, whatever its outcome.
  context.state.board.side_panel.reset();
  return start_board_export(context.state, context.dialogs, format, max_px);
}

}  // namespace

// ---- Title ----

Task handle(HandlerContext& context, msg::CommitTitleEdit&&) {
  BoardScreenState& board = context.state.board;
  // Editing ends whatever the text is: a blank or unchanged title closes the field and sends
  // nothing.
  board.title_editing = false;
  std::string title(trim_unicode_space(board.title_input));
  if (title.empty()) return Task::none();
  SessionState& session = context.state.session;
  if (session.active_tab >= session.tabs.size()) return Task::none();
  OpenTab& tab = session.tabs[session.active_tab];
  if (!tab.board_id || tab.title == title) return Task::none();
  // The tab and the open board take the title before the request; without a token the rename stays
  // local.
  tab.title = title;
  set_board_title(context.slots, *tab.board_id, title);
  if (!session.auth_token) return Task::none();
  return Task::job(push_board_title(session.api_base, session.auth_token, *tab.board_id, std::move(title),
                                    rest_transport(session.api_base)));
}

// ---- The elements list ----

Task handle(HandlerContext& context, msg::SelectElement&& message) {
  // The lookup's result is passed on as it is, found or not; FocusElement by contrast stops at an
  // id it cannot resolve.
  with_active_host(context.slots, [&](Host& host) { host.select_single(host.resolve_entity_id(message.element)); });
  return Task::none();
}

Task handle(HandlerContext& context, msg::FocusElement&& message) {
  with_active_host(context.slots, [&](Host& host) {
    const auto entity = host.resolve_entity_id(message.element);
    if (!entity) return;
    // Must come before focus_rect, which asks for the group's bounds.
    host.ensure_group_bounds(*entity);
    if (const auto rect = focus_rect(host, *entity)) host.zoom_to_rect(*rect);
  });
  context.state.board.side_panel.reset();
  return Task::none();
}

// ---- Settings ----

Task handle(HandlerContext& context, msg::SetGridType&& message) {
  context.state.board.grid_type = message.grid_type;
  with_active_host(context.slots,
                   [&](Host& host) { tell_kinds(context.slots, host, BoardSetting::GridType, message.grid_type); });
  return Task::none();
}

Task handle(HandlerContext& context, msg::SetBackgroundColor&& message) {
  context.state.board.background_color = {message.r, message.g, message.b};
  with_active_host(context.slots, [&](Host& host) {
    // The renderer and the plug-ins get the same converted channels, while the state keeps the
    // bytes. The bytes 255, 51 and 0 become 1.0, about 0.2 and 0.0; alpha is fixed at 1.0.
    const double r = unit_channel(message.r);
    const double g = unit_channel(message.g);
    const double b = unit_channel(message.b);
    host.set_clear_color(r, g, b);
    tell_kinds(context.slots, host, BoardSetting::BackgroundColor, json{{"a", 1.0}, {"b", b}, {"g", g}, {"r", r}});
  });
  return Task::none();
}

Task handle(HandlerContext& context, msg::ToggleStickerAuthors&&) {
  // This refers to the state's own flag, so the lambda sends the value after the flip.
  bool& shown = context.state.board.show_sticker_authors;
  shown = !shown;
  with_active_host(context.slots, [&](Host& host) { tell_kinds(context.slots, host, BoardSetting::ShowAuthors, shown); });
  return Task::none();
}

Task handle(HandlerContext& context, msg::TogglePrivacyMode&&) {
  bool& private_mode = context.state.board.privacy_mode;
  private_mode = !private_mode;
  with_active_host(context.slots, [&](Host& host) {
    host.set_board_resource(quillmere::plugins::text::TextPrivacy{std::string(), private_mode});
  });
  return Task::none();
}

// ---- Image export ----

Task handle(HandlerContext& context, msg::ExportPng&&) {
  return export_as(context, "png", context.state.board.export_max_px);
}

Task handle(HandlerContext& context, msg::ExportJpeg&&) {
  return export_as(context, "jpeg", context.state.board.export_max_px);
}

// The vector formats pass no pixel limit; PNG and JPEG pass the one kept in the state.
Task handle(HandlerContext& context, msg::ExportSvg&&) { return export_as(context, "svg", std::nullopt); }

Task handle(HandlerContext& context, msg::ExportPdf&&) { return export_as(context, "pdf", std::nullopt); }

Task handle(HandlerContext& context, msg::ImageExported&& message) {
  BoardScreenState& board = context.state.board;
  if (!message.result) {
    quillmere::utils::logger(update_log_target).warn("export failed: {}", message.result.error());
    // The error text goes to the log only; the notice carries just the kind of outcome.
    board.save_notice = SaveNotice{SaveNoticeKind::ExportFailed, {}};
    return Task::none();
  }
  const std::filesystem::path written(*message.result);
  std::string name = written.filename().string();
  // A path that ends in a separator has no file name, so the whole path is shown: /tmp/a.png gives
  // a.png, but /tmp/ stays /tmp/.
  if (name.empty()) name = *message.result;
  board.save_notice = SaveNotice{SaveNoticeKind::Exported, std::move(name)};
  return Task::job(expire_save_notice());
}

Task handle(HandlerContext& context, msg::SaveNoticeExpired&&) {
  context.state.board.save_notice.reset();
  return Task::none();
}

}  // namespace kavelo::app
