#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/board/board_snapshot.hpp"
#include "kavelo/app/board/board_timer_actions.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/theme/style_records.hpp"

// The formulas of the board screen's floating bars: the top bar and its panels, the zoom control and the
// participants panel, the timer bar, the video controls and the reaction picker. Plain functions of the
// state and the board snapshot, so that the widgets only lay out what these decide.
namespace kavelo::app {

struct AppState;
class ElementRules;
struct BoardTimer;
struct VideoFrame;

// ---- Top bar and board panels

inline constexpr std::string_view kUntitledBoard = "Без названия";
// At most this many rows in the objects panel.
inline constexpr std::size_t kObjectsPanelLimit = 500;

// The title the bar shows while not editing: the active board tab's title, "Без названия" when there is
// none or it is blank.
std::string shown_board_title(const AppState& state);
// The width shared by the title label and the title field: (max(n, 1)) × 8.5 + 16 within [80, 200], n
// the code points of the field's text while editing (an empty field is measured as it is), else of the
// shown title.
float title_field_width(const AppState& state);
// The x of an open board panel ("entities", "settings", "summon"), lined up with its button; none for
// another name.
std::optional<float> board_panel_x(std::string_view panel, float title_width);
inline constexpr float kBoardPanelTop = 58.0F;

// The objects panel's text for an element type when an element has no label or a blank one: the label the
// type's kind gives in `rules` (the built-in rules when none are given), the type itself for a type no kind
// gives one, "Объект" for none.
std::string object_kind_label(std::string_view kind, const ElementRules& rules);
std::string object_kind_label(std::string_view kind);
// The element's label when present and not blank, else the kind's.
std::string object_label(const ElementSummary& element);
// The type's icon document in the objects panel, as its kind gives it in `rules` (the built-in rules when
// none are given); a generic one for a type no kind gives one. It lives as long as the rules.
std::string_view object_kind_icon(std::string_view kind, const ElementRules& rules);
std::string_view object_kind_icon(std::string_view kind);

struct BackgroundPreset {
  std::string_view name;
  std::array<std::uint8_t, 3> rgb;
};
std::span<const BackgroundPreset> background_presets();
struct GridTypeOption {
  std::string_view label;
  std::string_view key;
};
std::span<const GridTypeOption> grid_type_options();
// The submenu's drop: 0 under "Тип сетки", 38 under "Цвет фона" (any other key counts as the colours).
float settings_submenu_drop(std::string_view section);

// The participant's name as lists show it: the display name when not blank, else the user id.
std::string participant_list_name(const Participant& participant);
// Participants whose list name, lower-cased, holds the trimmed and lower-cased query; all of them for an
// empty query.
std::vector<const Participant*> search_participants(std::string_view query, std::span<const Participant> participants);

// ---- Zoom and participants

// "{percent}%  ▾".
std::string zoom_label(std::int32_t percent);
// The display name of the participant with that id when not blank, else the id; "пользователь" when no
// participant has it.
std::string participant_display_name(std::span<const Participant> participants, std::string_view user_id);

// The one status line of the participants panel.
enum class PresenceLineKind : std::uint8_t { None, Following, OtherPresenting, SelfPresenting };
struct PresenceLine {
  PresenceLineKind kind = PresenceLineKind::None;
  std::string text;
  friend bool operator==(const PresenceLine&, const PresenceLine&) = default;
};
// Following beats someone else presenting, which beats presenting oneself.
PresenceLine presence_line(const BoardSnapshot& snapshot, std::string_view current_user_id);

// ---- Timer bar

// The bar's colours.
namespace timer_colors {
inline constexpr theme::Color kAccent = theme::rgb(0x6D28D9);
inline constexpr theme::Color kChip = theme::rgb(0xEDE9FE);
inline constexpr theme::Color kChipHover = theme::rgb(0xE2E8F0);
inline constexpr theme::Color kDivider = theme::rgb(0xE2E8F0);
inline constexpr theme::Color kClose = theme::rgb(0xCBD5E1);
inline constexpr theme::Color kTime = theme::rgb(0x1E293B);
inline constexpr theme::Color kTimeUrgent = theme::rgb(0xDC2626);
inline constexpr theme::Color kStop = theme::rgb(0xF1F5F9);
inline constexpr theme::Color kStopIcon = theme::rgb(0x475569);
inline constexpr theme::Color kPlay = theme::rgb(0x7C3AED);
inline constexpr theme::Color kFill{0.93F, 0.91F, 1.0F, 0.8F};
inline constexpr theme::Color kBarShadow{0.0F, 0.0F, 0.0F, 0.12F};
}  // namespace timer_colors

// "{:02}:{:02}" of minutes and seconds.
std::string timer_text(std::int64_t remaining_secs);
// Running with 1 to 10 seconds left.
bool timer_is_urgent(const BoardTimer& timer, std::int64_t remaining_secs);
theme::Color timer_text_color(const BoardTimer& timer, std::int64_t remaining_secs);
// p: min(remaining / total, 1) × 1000 rounded and clamped to 0..65535 while not stopped with a total above
// 0, else 0.
std::uint16_t timer_progress(const BoardTimer& timer, std::int64_t remaining_secs);
struct FillWeights {
  std::uint32_t filled = 1;
  std::uint32_t empty = 1;
  friend bool operator==(const FillWeights&, const FillWeights&) = default;
};
// The filled part p (1 when p < 2) against the empty part 1000 − p (1 when p is 1000).
FillWeights timer_fill_weights(std::uint16_t progress);
// The fill's colour: the normal violet, or in the last ten seconds the red at 0.85 on even and 0.3 on odd
// 600-ms phases of the wall clock.
theme::Color timer_fill_color(bool urgent, double now_unix_ms);

// What the bar's control row holds between the time and the close button.
enum class TimerControls : std::uint8_t { Stopped, Paused, Running };
TimerControls timer_controls(const BoardTimer& timer);
struct TimerChip {
  std::string_view label;
  std::int64_t seconds;
};
// "10 мин", "5 мин", "3 мин" of a stopped timer (presets) and "+30с", "+1м", "+5м" of a running one.
std::span<const TimerChip> timer_preset_chips();
std::span<const TimerChip> timer_extend_chips();

// ---- Problem report dialog

// An attachment's row text: the last component of its path, or "Файл" when it has none that is valid UTF-8.
std::string report_attachment_name(std::string_view path);
// The link line: the active board's link, or "Текущая вкладка не является доской".
std::string report_link_line(const AppState& state);
// "Ссылка на доску: приложить" or "Ссылка на доску: не прикладывать".
std::string_view report_link_caption(bool include_link);
// "Вложения: {n} / 5".
std::string report_attachments_header(std::size_t count);
// Files may be added while none is being sent and fewer than five are attached.
bool report_can_add_attachment(const AppState& state);
// "Отправить", or "Отправляем…" while sending; enabled with some text and while not sending.
std::string_view report_send_label(bool sending);
bool report_can_send(const AppState& state);

// ---- Video controls and reaction picker

struct ScreenBox {
  float left = 0.0F;
  float top = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
  friend bool operator==(const ScreenBox&, const ScreenBox&) = default;
};
struct BoardCamera {
  float x = 0.0F;
  float y = 0.0F;
  float zoom = 1.0F;
  float viewport_width = 0.0F;
  float viewport_height = 0.0F;
};
// viewport / 2 + (point − centre) × zoom.
Point board_to_screen(const BoardCamera& camera, Point point);
// The axis-aligned window box of a board rectangle of `width` × `height` centred at (cx, cy) and turned by
// `rotation` radians about its centre.
ScreenBox rotated_element_box(const BoardCamera& camera, float cx, float cy, float width, float height, float rotation);

struct VideoBarSizes {
  float bar = 0.0F;   // clamp(0.11 × H, 18, 40)
  float icon = 0.0F;  // 0.5 × bar
  float spacing = 0.0F;
  float text = 0.0F;
};
VideoBarSizes video_bar_sizes(float video_height);
// What the controls read of the playing video; without a player the duration is 0.001, not muted.
struct VideoPlayback {
  std::uint64_t entity = 0;
  float duration = 0.001F;
  float current_time = 0.0F;
  bool paused = false;
  bool muted = false;
  friend bool operator==(const VideoPlayback&, const VideoPlayback&) = default;
};
// Where the playing video lies on the canvas and what its player reports.
struct VideoView {
  ScreenBox box;
  VideoPlayback playback;
  // The picture the player shows (none before its first one) and how many it has handed over: the
  // picture is uploaded again only when the count moves.
  std::shared_ptr<const VideoFrame> frame;
  std::uint64_t frame_generation = 0;
  friend bool operator==(const VideoView&, const VideoView&) = default;
};
float video_duration(float player_duration);
// The slider's value while dragging, else clamp(time / duration, 0, 1); always within 0..1.
float video_progress(std::optional<float> seek_dragged, float current_time, float duration);
// "{}:{:02}" of whole minutes and seconds; negative times count as 0.
std::string video_clock(float seconds);
std::string video_time_text(float current_time, float duration);
inline constexpr theme::Color kVideoBarFill{0.0F, 0.0F, 0.0F, 0.55F};

struct Reaction {
  std::string_view name;
  std::string_view svg;
};
std::span<const Reaction> sticker_reactions();
// The picker's top-left corner for a board point, kept 8 inside the canvas (306 × 52 with its margin).
Point reaction_picker_position(const BoardCamera& camera, Point board_point, float canvas_width, float canvas_height);

}  // namespace kavelo::app
