/*
 * Decides which layers the board screen shows and where its notices go. read_board_screen_inputs
 * gathers the values from the thread's slots and the shared board state once; board_layers then
 * combines them with the application state into one flag per layer, without touching the shared
 * state again. The remaining functions give the notices their text, position and colours.
 */
#include "kavelo/app/view/board_screen_rules.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/texts/board_texts.hpp"

namespace kavelo::app {

namespace {

namespace board_texts = texts::board;

const std::optional<std::string>& active_board_id(const AppState& state) {
  // The function returns a reference, so the empty case needs an object that outlives the call.
  // The range check also covers having no tabs.
  static const std::optional<std::string> none;
  const auto& tabs = state.session.tabs;
  if (state.session.active_tab >= tabs.size()) return none;
  return tabs[state.session.active_tab].board_id;
}

// A notice of `notice_width` centred over the canvas, 70 above its bottom, kept 8 inside the left and top.
Point pinned_notice(float canvas_width, float canvas_height, float notice_width) {
  // On a canvas narrower than the notice, centring would give a negative x: 300 wide with a notice
  // of 360 gives -30, so 8 is used. A canvas of 1000 × 600 puts a notice of 150 at (425, 530).
  return {std::max(8.0F, (canvas_width - notice_width) / 2.0F), std::max(8.0F, canvas_height - 70.0F)};
}

}  // namespace

BoardScreenInputs read_board_screen_inputs(const AppState& state, const UiThreadSlots& slots,
                                           SharedBoardState& shared, double now_ms) {
  BoardScreenInputs inputs;
  inputs.snapshot = current_board(slots);
  // Readiness is asked for the active tab's board only; a tab without a board leaves the field at
  // its initial value.
  if (const auto& board_id = active_board_id(state)) inputs.board_ready = shared.is_board_ready(*board_id);
  const auto [width, height] = board_viewport_size(slots);
  inputs.viewport_width = width;
  inputs.viewport_height = height;
  inputs.flash_message = shared.current_flash_message(now_ms);
  // The count and the percentage are separate relaxed loads, so they may come from slightly
  // different moments. That is enough for display, but nothing else may be inferred from reading
  // them together.
  inputs.uploads_running = shared.upload_count.load(std::memory_order_relaxed);
  inputs.upload_percent = shared.upload_percent.load(std::memory_order_relaxed);
  inputs.playing_media = slots.shared_playback_set;
  return inputs;
}

std::string upload_notice_text(std::uint32_t percent) { return fmt::format(board_texts::kUploadProgress, percent); }

Point upload_notice_position(float canvas_width, float canvas_height) {
  return pinned_notice(canvas_width, canvas_height, 150.0F);
}

Point flash_message_position(float canvas_width, float canvas_height) {
  return pinned_notice(canvas_width, canvas_height, 360.0F);
}

BoardLayers board_layers(const AppState& state, const BoardScreenInputs& inputs) {
  BoardLayers layers;
  const bool board_tab = active_board_id(state).has_value();
  layers.ready_controls = board_tab && inputs.board_ready;
  // Exactly one of the cover and the controls is on, so a tab without a board also shows the
  // cover.
  layers.loading_cover = !layers.ready_controls;
  layers.reaction_picker = state.board.reaction_target.has_value() && inputs.snapshot != nullptr;
  layers.upload_notice = inputs.uploads_running > 0;
  layers.flash_message = inputs.flash_message.has_value();
  layers.flyout = state.board.open_tool_menu.has_value();
  layers.property_panel = state.panel.selection.has_value() && !state.panel.selection->empty();
  layers.report_dialog = state.report.report_dialog_open;
  // The banner waits while the dialog is open, so the two never show together.
  layers.report_banner = state.report.report_status.has_value() && !state.report.report_dialog_open;
  layers.operation_banner = state.board.save_notice.has_value();
  return layers;
}

std::string save_notice_text(const SaveNotice& notice) {
  switch (notice.kind) {
    case SaveNoticeKind::Exporting:
      return std::string(board_texts::kExportingPrefix) + notice.subject + std::string(board_texts::kExportingSuffix);
    case SaveNoticeKind::Exported: return std::string(board_texts::kExportedPrefix) + notice.subject;
    case SaveNoticeKind::ExportFailed: return std::string(board_texts::kExportFailed);
    case SaveNoticeKind::UndoFailed: return std::string(board_texts::kUndoFailed);
    case SaveNoticeKind::RedoFailed: return std::string(board_texts::kRedoFailed);
  }
  // Reached only for a value outside the listed kinds. It reads as a failure, which matches
  // is_error_notice.
  return std::string(board_texts::kExportFailed);
}

bool is_error_notice(const SaveNotice& notice) {
  // Anything other than the two export states counts as an error, so a newly added kind is shown
  // as one until it is listed here.
  return notice.kind != SaveNoticeKind::Exporting && notice.kind != SaveNoticeKind::Exported;
}

BannerColors operation_banner_colors(bool is_error) {
  if (is_error) return {0x7F1D1D, 0xFEF2F2, 0xFECACA};
  return {0x064E3B, 0xECFDF5, 0xA7F3D0};
}

}  // namespace kavelo::app
