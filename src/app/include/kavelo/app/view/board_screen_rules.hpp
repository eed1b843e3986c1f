#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "kavelo/app/board/board_snapshot.hpp"
#include "kavelo/app/state/records.hpp"

namespace kavelo::app {

struct AppState;
struct SaveNotice;
struct UiThreadSlots;
class SharedBoardState;

// What the board screen reads of the board side on a view pass, besides the application state.
struct BoardScreenInputs {
  Shared<BoardSnapshot> snapshot;  // null before the active board's first frame
  bool board_ready = false;        // the engine of the active tab's board is built
  float viewport_width = 0.0F;     // the canvas, in logical pixels
  float viewport_height = 0.0F;
  std::optional<std::string> flash_message;
  std::uint32_t uploads_running = 0;
  std::uint32_t upload_percent = 0;
  std::set<std::uint64_t> playing_media;  // media elements whose playback is shared with the others
  friend bool operator==(const BoardScreenInputs&, const BoardScreenInputs&) = default;
};

// Reads them for the active tab of `state` at the wall-clock time `now_ms`.
BoardScreenInputs read_board_screen_inputs(const AppState& state, const UiThreadSlots& slots,
                                           SharedBoardState& shared, double now_ms);

// "Загрузка… {percent}%".
std::string upload_notice_text(std::uint32_t percent);

// The pinned top-left corners of the notices: centred on a notice width the notice is assumed to have,
// 70 above the bottom, never nearer than 8 to the left or top edge.
Point upload_notice_position(float canvas_width, float canvas_height);
Point flash_message_position(float canvas_width, float canvas_height);

// Which of the floating layers are present, by the state alone.
struct BoardLayers {
  bool loading_cover = false;  // the board is not ready: everything between canvas and banners is hidden
  bool ready_controls = false; // top bar, board panels, top-right cluster, timer bar and voting overlays
  bool reaction_picker = false;  // a sticky note's reaction picker is asked for and the board has a frame
  bool upload_notice = false;
  bool flash_message = false;
  bool flyout = false;
  bool property_panel = false;
  bool report_banner = false;
  bool operation_banner = false;
  bool report_dialog = false;
  friend bool operator==(const BoardLayers&, const BoardLayers&) = default;
};
BoardLayers board_layers(const AppState& state, const BoardScreenInputs& inputs);

// The text the operation banner shows for `notice`: "Генерация PNG…", "Сохранено: plan.png", the export's
// or the undo or redo step's failure.
std::string save_notice_text(const SaveNotice& notice);
// A failed export or undo step shows as an error; an export under way or written as a success.
bool is_error_notice(const SaveNotice& notice);

// The operation banner's colours: success (green) or error (red).
struct BannerColors {
  std::uint32_t text = 0;
  std::uint32_t fill = 0;
  std::uint32_t border = 0;
};
BannerColors operation_banner_colors(bool is_error);

}  // namespace kavelo::app
