#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "kavelo/app/view/board_bar_rules.hpp"
#include "kavelo/app/view/board_screen_rules.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QLabel;

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

class Box;
class BoardPanels;
class Card;
class DrawingToolsPanel;
class InsertPanel;
class ReactionPicker;
class PropertyToolbar;
class RemoteCursorsOverlay;
class ReportDialog;
class TimerBar;
class ToolOptionsBar;
class ToolPalette;
class TopBar;
class TopRightCluster;
class VideoOverlay;
class VotingOverlaysLayer;
class ZoomControl;

// The floating groups that other panels fill. The screen places each and shows it by its layer's rule;
// what is inside is the filler's business.
enum class BoardSlot : std::uint8_t {
  Video,           // over the canvas, under the cursors; placed by its owner inside the whole area
  ReactionPicker,  // whole area; shown while a reaction target is set and the board has a snapshot
  Zoom,            // bottom-right corner, 16 inside
  PropertyPanel,   // whole area; shown while something is selected
  TopBar,          // pinned at (12, 10); only once the board is ready
  BoardPanel,      // pinned at (12, 58); only once the board is ready
  TopRight,        // top-right corner, 12 inside; only once the board is ready
  TimerBar,        // whole area; only once the board is ready
  Voting,          // whole area; only once the board is ready
  ReportDialog,    // whole area, the top layer; shown while the dialog is open
};
inline constexpr std::size_t kBoardSlotCount = 10;

// What a board tab shows: the canvas with every control floating over it, in a fixed order from the
// canvas up to the report dialog. `show_state` changes only what differs from the pass before.
class BoardScreen : public QWidget {
 public:
  explicit BoardScreen(Dispatch dispatch, QWidget* parent = nullptr);

  // The board canvas, the bottom layer; the screen takes it over. A previous canvas is deleted.
  void set_canvas(QWidget* canvas);
  QWidget* canvas() const { return canvas_; }
  // A filler's widget for a slot; a previous one is deleted. Null empties the slot.
  void set_slot(BoardSlot slot, QWidget* widget);
  QWidget* slot(BoardSlot slot) const { return slots_[static_cast<std::size_t>(slot)]; }

  void show_state(const app::AppState& state, const app::BoardScreenInputs& inputs);
  // Gives the keyboard back to the canvas (when the screen is shown): after a dialog, popup, menu or preset
  // closed, so that the board's shortcuts work without a click on it first. show_state calls it when the
  // last thing over the board that took the keyboard closes; the shell, when a file dialog closes.
  void return_focus_to_canvas();

  // The wall clock in milliseconds since the Unix epoch: the timer's time and blink, the vote's time left.
  using WallClock = std::function<double()>;
  void set_clock(WallClock clock) { clock_ = std::move(clock); }
  // Where the playing video lies and what its player reports; until set, no video overlay is shown.
  using VideoReader = std::function<std::optional<app::VideoView>(const app::BoardScreenInputs&)>;
  void set_video_reader(VideoReader reader) { video_reader_ = std::move(reader); }

  TopBar* top_bar() const { return top_bar_; }
  BoardPanels* board_panels() const { return board_panels_; }
  ZoomControl* zoom_control() const { return zoom_; }
  TopRightCluster* top_right() const { return top_right_; }
  TimerBar* timer_bar() const { return timer_bar_; }
  VideoOverlay* video_overlay() const { return video_; }
  ReactionPicker* reaction_picker() const { return reactions_; }
  VotingOverlaysLayer* voting_overlays() const { return voting_; }
  ReportDialog* report_dialog() const { return report_dialog_; }

  ToolPalette* palette() const { return palette_; }
  RemoteCursorsOverlay* cursors() const { return cursors_; }
  // The open flyout's card, or null.
  Card* flyout() const { return flyout_; }
  InsertPanel* insert_panel() const { return insert_panel_; }
  DrawingToolsPanel* drawing_panel() const { return drawing_panel_; }
  ToolOptionsBar* options_bar() const { return options_bar_; }
  // The toolbar over the selection, in the property panel slot.
  PropertyToolbar* property_toolbar() const { return property_toolbar_; }
  QWidget* loading_cover() const { return loading_cover_; }
  Box* upload_notice() const { return upload_notice_; }
  Box* flash_notice() const { return flash_notice_; }
  Card* report_banner() const { return report_banner_; }
  Card* operation_banner() const { return operation_banner_; }
  const app::BoardLayers& layers() const { return layers_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void show_flyout(const app::AppState& state);
  void show_notices(const app::BoardScreenInputs& inputs);
  void show_banners(const app::AppState& state);
  void show_property_toolbar(const app::AppState& state, const app::BoardScreenInputs& inputs);
  void show_slots();
  void place_layers();
  void place_flyout();
  void place_notices();
  void place_banners();
  void restack();
  void place_floating();
  QSizeF canvas_size() const;

  Dispatch dispatch_;
  WallClock clock_;
  VideoReader video_reader_;
  QWidget* canvas_ = nullptr;
  // Whether something over the board took the keyboard at the last pass.
  bool keyboard_taken_ = false;
  TopBar* top_bar_ = nullptr;
  BoardPanels* board_panels_ = nullptr;
  ZoomControl* zoom_ = nullptr;
  TopRightCluster* top_right_ = nullptr;
  // The canvas less the top bar, the share cluster and the palette, as last placed.
  app::ScreenRect free_area_;
  TimerBar* timer_bar_ = nullptr;
  VideoOverlay* video_ = nullptr;
  ReactionPicker* reactions_ = nullptr;
  VotingOverlaysLayer* voting_ = nullptr;
  ReportDialog* report_dialog_ = nullptr;
  RemoteCursorsOverlay* cursors_;
  ToolPalette* palette_;
  Card* flyout_ = nullptr;
  std::optional<std::string> flyout_shown_;
  InsertPanel* insert_panel_ = nullptr;
  DrawingToolsPanel* drawing_panel_ = nullptr;
  ToolOptionsBar* options_bar_ = nullptr;
  PropertyToolbar* property_toolbar_ = nullptr;
  Box* upload_notice_;
  QLabel* upload_text_;
  Box* flash_notice_;
  QLabel* flash_text_;
  QWidget* loading_cover_;
  Card* report_banner_;
  QLabel* report_text_;
  Card* operation_banner_;
  QLabel* operation_text_;
  std::optional<bool> operation_error_shown_;
  std::array<QWidget*, kBoardSlotCount> slots_{};
  app::BoardLayers layers_;
  bool first_pass_ = true;
  float viewport_width_ = 0.0F;
  float viewport_height_ = 0.0F;
  std::optional<std::uint32_t> upload_shown_;
  std::optional<std::string> flash_shown_;
  std::optional<std::string> report_shown_;
  std::optional<std::string> operation_shown_;
};

}  // namespace kavelo::desktop
