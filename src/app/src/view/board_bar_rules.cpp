/*
 * Works out what the bars, panels, dialogs and video controls around a board show: labels,
 * colours, widths, enabled states and screen positions. The functions keep no changing state of
 * their own; they take the application state, a board snapshot, a timer or a camera and return
 * values for the caller to draw. Small rules feed larger ones: the shown title gives the title
 * field's width, urgency picks the timer's text colour, and the camera transform places both
 * rotated boxes and the reaction picker. Names and queries pass through the Unicode helpers shared
 * with the board lists.
 */
#include "kavelo/app/view/board_bar_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <utf8proc.h>

#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/service/report_jobs.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/bar_icons.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/texts/board_bar_texts.hpp"
#include "kavelo/app/view/texts/report_texts.hpp"
#include "kavelo/app/view/report_rules.hpp"
#include "quillmere/utils/text.hpp"

namespace kavelo::app {

namespace {

namespace bar_texts = texts::board_bar;
namespace report_texts = texts::report;

bool is_valid_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t point = -1;
    const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                         static_cast<utf8proc_ssize_t>(text.size() - at), &point);
    // utf8proc reports a malformed sequence as a negative length. Stopping at zero as well
    // guarantees that `at` moves forward on each pass, so the loop ends. Empty text counts as
    // valid.
    if (length <= 0 || point < 0) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

// The element list's entry for an element type, as the kind that has the type gives it.
const ElementListEntry* list_entry(std::string_view element_type, const ElementRules& rules) {
  for (const ElementKindRules& kind : rules.kinds()) {
    for (const ElementListEntry& entry : kind.list_entries) {
      // The first match wins, so if two kinds list the same element type, the earlier kind's label
      // and icon are used.
      if (entry.element_type == element_type) return &entry;
    }
  }
  return nullptr;
}

}  // namespace

// ---- Top bar and board panels

std::string shown_board_title(const AppState& state) {
  const std::optional<OpenTab> tab = active_board_tab(state.session);
  if (!tab || quillmere::utils::is_blank(tab->title)) return std::string(kUntitledBoard);
  return tab->title;
}

float title_field_width(const AppState& state) {
  const std::string text = state.board.title_editing ? state.board.title_input : shown_board_title(state);
  const auto n = static_cast<float>(std::max<std::size_t>(code_point_count(text), 1));
  return std::clamp(n * 8.5F + 16.0F, 80.0F, 200.0F);
}

// `title_width` should be the width the title field is drawn with, since the buttons follow it
// directly. For 101 the panels start at 276, 318 and 360. A name without a button here gives
// nullopt, so the caller must handle a panel with no position.
std::optional<float> board_panel_x(std::string_view panel, float title_width) {
  // 12 (bar) + 12 (padding) + 120 (logo) + 10 + w + 10 + 1 (divider) + 10, then 42 per button.
  const float first = title_width + 175.0F;
  if (panel == "entities") return first;
  if (panel == "settings") return first + 42.0F;
  if (panel == "summon") return first + 84.0F;
  return std::nullopt;
}

std::string object_kind_label(std::string_view kind, const ElementRules& rules) {
  if (kind.empty()) return std::string(bar_texts::kObject);
  // A type that no kind lists falls through to its raw name, so an unknown element still gets a
  // readable label instead of an empty one.
  if (const ElementListEntry* entry = list_entry(kind, rules)) return entry->label;
  return std::string(kind);
}

std::string object_kind_label(std::string_view kind) { return object_kind_label(kind, *builtin_element_rules()); }

// A title made only of blanks counts as missing, and the label then comes from the element's kind
// in the built-in rules.
std::string object_label(const ElementSummary& element) {
  if (element.title && !quillmere::utils::is_blank(*element.title)) return *element.title;
  return object_kind_label(element.kind);
}

std::string_view object_kind_icon(std::string_view kind, const ElementRules& rules) {
  if (const ElementListEntry* entry = list_entry(kind, rules)) return entry->icon;
  return bar_icons::kGeneric;
}

std::string_view object_kind_icon(std::string_view kind) { return object_kind_icon(kind, *builtin_element_rules()); }

// The presets have static storage, so the returned span stays valid after the call. The same holds
// for the other option and chip tables here.
std::span<const BackgroundPreset> background_presets() {
  static constexpr BackgroundPreset kPresets[] = {
      {"White", {0xff, 0xff, 0xff}},        {"Light Gray", {0xf5, 0xf5, 0xf5}},   {"Gray", {0x9e, 0x9e, 0x9e}},
      {"Dark Gray", {0x42, 0x42, 0x42}},    {"Black", {0x00, 0x00, 0x00}},        {"Light Blue", {0xe3, 0xf2, 0xfd}},
      {"Light Purple", {0xe1, 0xbe, 0xe7}}, {"Light Violet", {0xd1, 0xc4, 0xe9}}, {"Light Pink", {0xfc, 0xe4, 0xec}},
      {"Light Yellow", {0xff, 0xf9, 0xc4}}, {"Light Green", {0xf1, 0xf8, 0xe9}},
  };
  return kPresets;
}

std::span<const GridTypeOption> grid_type_options() {
  static constexpr GridTypeOption kOptions[] = {
      {bar_texts::kNoGrid, "none"}, {bar_texts::kGridLines, "lines"}, {bar_texts::kGridDots, "dots"}};
  return kOptions;
}

// "grid" names the grid-type submenu of the settings menu.
float settings_submenu_drop(std::string_view section) { return section == "grid" ? 0.0F : 38.0F; }

// Search and presence texts both go through this fallback, so a person without a display name is
// found and shown under the same user id.
std::string participant_list_name(const Participant& participant) {
  return quillmere::utils::is_blank(participant.display_name) ? participant.user_id : participant.display_name;
}

// Trims and lowers the query itself, so callers pass the raw input. A blank query keeps everyone,
// in the given order. The results point into `participants`, so that storage must outlive them and
// must not be reallocated meanwhile.
std::vector<const Participant*> search_participants(std::string_view query, std::span<const Participant> participants) {
  const std::string key = unicode_lower(trim_unicode_space(query));
  std::vector<const Participant*> found;
  for (const Participant& participant : participants) {
    if (key.empty() || unicode_lower(participant_list_name(participant)).find(key) != std::string::npos) {
      found.push_back(&participant);
    }
  }
  return found;
}

// ---- Zoom and participants

std::string zoom_label(std::int32_t percent) { return fmt::format("{}%  ▾", percent); }

std::string participant_display_name(std::span<const Participant> participants, std::string_view user_id) {
  for (const Participant& participant : participants) {
    if (participant.user_id == user_id) return participant_list_name(participant);
  }
  return std::string(bar_texts::kSomeUser);
}

// The cases are ranked: following someone hides any presenter, and another person's presentation
// hides one's own. If the current user is the presenter, the second case is skipped and
// `presenting` decides. With none of them the default line is returned.
PresenceLine presence_line(const BoardSnapshot& snapshot, std::string_view current_user_id) {
  // A shared empty list lets `people` refer to a list even when the snapshot has no participants;
  // names then come out as the generic user text.
  static const std::vector<Participant> kNobody;
  const std::vector<Participant>& people = snapshot.participants ? *snapshot.participants : kNobody;
  if (snapshot.follow_target) {
    return {PresenceLineKind::Following,
            fmt::format(bar_texts::kFollowing, participant_display_name(people, *snapshot.follow_target))};
  }
  if (snapshot.presenter && *snapshot.presenter != current_user_id) {
    return {PresenceLineKind::OtherPresenting,
            fmt::format(bar_texts::kOtherPresenting, participant_display_name(people, *snapshot.presenter))};
  }
  if (snapshot.presenting) {
    return {PresenceLineKind::SelfPresenting, fmt::format(bar_texts::kSelfPresenting, snapshot.follower_count)};
  }
  return {};
}

// ---- Timer bar

std::string timer_text(std::int64_t remaining_secs) {
  // A timer that has run over shows 00:00 rather than negative digits. Minutes aren't split into
  // hours: 3725 seconds read as 62:05.
  const std::int64_t r = std::max<std::int64_t>(remaining_secs, 0);
  return fmt::format("{:02}:{:02}", r / 60, r % 60);
}

bool timer_is_urgent(const BoardTimer& timer, std::int64_t remaining_secs) {
  // Zero is left out, so the urgent look ends when the time has run out; a paused timer isn't
  // urgent either, however little is left.
  return timer.status == TimerStatus::Running && remaining_secs >= 1 && remaining_secs <= 10;
}

theme::Color timer_text_color(const BoardTimer& timer, std::int64_t remaining_secs) {
  return timer_is_urgent(timer, remaining_secs) ? timer_colors::kTimeUrgent : timer_colors::kTime;
}

// The remaining share in thousandths: 90 of 600 seconds give 150. The ratio is capped at 1, so
// time added beyond the total still gives 1000, and a negative remainder is clamped to 0.
std::uint16_t timer_progress(const BoardTimer& timer, std::int64_t remaining_secs) {
  const bool stopped = timer.status != TimerStatus::Running && timer.status != TimerStatus::Paused;
  // Checking the duration here also keeps the division below away from zero.
  if (stopped || timer.duration_sec <= 0) return 0;
  const double ratio = std::min(static_cast<double>(remaining_secs) / static_cast<double>(timer.duration_sec), 1.0);
  return static_cast<std::uint16_t>(std::clamp(std::round(ratio * 1000.0), 0.0, 65535.0));
}

FillWeights timer_fill_weights(std::uint16_t progress) {
  FillWeights weights;
  // Neither weight ever falls to 0, so both parts of the bar keep a share: progress 0 gives 1 to
  // 1000, 250 gives 250 to 750, and 1000 gives 1000 to 1.
  weights.filled = progress < 2 ? 1U : progress;
  // Past 1000 (a remainder above the total after an extension) the empty part keeps its least weight.
  weights.empty = progress >= 1000 ? 1U : 1000U - progress;
  return weights;
}

theme::Color timer_fill_color(bool urgent, double now_unix_ms) {
  if (!urgent) return timer_colors::kFill;
  // The opacity flips every 600 ms, so a full blink takes 1200 ms. It depends only on the clock
  // passed in, so the caller has to redraw with a fresh time for the blink to show.
  const double phase = std::floor(now_unix_ms / 600.0);
  const bool even = std::fmod(phase, 2.0) == 0.0;
  return theme::Color{0.99F, 0.79F, 0.79F, even ? 0.85F : 0.3F};
}

TimerControls timer_controls(const BoardTimer& timer) {
  switch (timer.status) {
    case TimerStatus::Running: return TimerControls::Running;
    case TimerStatus::Paused: return TimerControls::Paused;
    default: return TimerControls::Stopped;
  }
}

std::span<const TimerChip> timer_preset_chips() {
  static constexpr TimerChip kChips[] = {
      {bar_texts::kTenMinutes, 600}, {bar_texts::kFiveMinutes, 300}, {bar_texts::kThreeMinutes, 180}};
  return kChips;
}

std::span<const TimerChip> timer_extend_chips() {
  static constexpr TimerChip kChips[] = {
      {bar_texts::kPlusThirtySeconds, 30}, {bar_texts::kPlusOneMinute, 60}, {bar_texts::kPlusFiveMinutes, 300}};
  return kChips;
}

// ---- Problem report dialog

std::string report_attachment_name(std::string_view path) {
  // Trailing slashes go first, so "/tmp/shots/" gives "shots" instead of an empty name. A path of
  // slashes alone ends up empty and takes the placeholder, as do "." and "..", and bytes that
  // aren't UTF-8, which couldn't be shown as text.
  std::string_view name = path;
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) {
    return std::string(report_texts::kUnnamedAttachment);
  }
  return std::string(name);
}

std::string report_link_line(const AppState& state) {
  return active_board_link(state.session).value_or(std::string(report_texts::kNotABoard));
}

std::string_view report_link_caption(bool include_link) {
  return include_link ? report_texts::kLinkAttached : report_texts::kLinkNotAttached;
}

std::string report_attachments_header(std::size_t count) {
  return fmt::format(report_texts::kAttachmentsHeader, count, max_report_attachments);
}

bool report_can_add_attachment(const AppState& state) {
  // Attachments are frozen while a report is being sent, and the limit is the same constant that
  // the header prints.
  return !state.report.report_sending && state.report.report_attachments.size() < max_report_attachments;
}

std::string_view report_send_label(bool sending) { return sending ? report_texts::kSending : report_texts::kSend; }

bool report_can_send(const AppState& state) {
  return !state.report.report_sending && support_report_has_text(state.report);
}

// ---- Video controls and reaction picker

Point board_to_screen(const BoardCamera& camera, Point point) {
  // The camera's position is the board point shown in the middle of the viewport. With a viewport
  // 800 wide, camera x 100 and zoom 2, board x 150 lands at 400 + 50 · 2 = 500.
  return {camera.viewport_width / 2.0F + (point.x - camera.x) * camera.zoom,
          camera.viewport_height / 2.0F + (point.y - camera.y) * camera.zoom};
}

// Returns the upright screen box around a rotated element. `cx` and `cy` are its centre in board
// coordinates and `rotation` is in radians. Each corner is turned about the centre, then mapped to
// the screen, and the extremes are kept. At zoom 1, a 100 × 50 element turned by a quarter gives a
// box of about 50 × 100.
ScreenBox rotated_element_box(const BoardCamera& camera, float cx, float cy, float width, float height,
                              float rotation) {
  const float c = std::cos(rotation);
  const float s = std::sin(rotation);
  // The bounds start inverted, so the first corner replaces all four.
  float min_x = std::numeric_limits<float>::max();
  float min_y = std::numeric_limits<float>::max();
  float max_x = std::numeric_limits<float>::lowest();
  float max_y = std::numeric_limits<float>::lowest();
  for (const auto& [dx, dy] : {std::pair{-0.5F, -0.5F}, {0.5F, -0.5F}, {0.5F, 0.5F}, {-0.5F, 0.5F}}) {
    const float x = dx * width;
    const float y = dy * height;
    const Point corner = board_to_screen(camera, {cx + x * c - y * s, cy + x * s + y * c});
    min_x = std::min(min_x, corner.x);
    min_y = std::min(min_y, corner.y);
    max_x = std::max(max_x, corner.x);
    max_y = std::max(max_y, corner.y);
  }
  return {min_x, min_y, max_x - min_x, max_y - min_y};
}

// The other sizes derive from the clamped bar height, so they stop changing once it reaches a
// limit. A video 200 high gives a bar of 22, an icon of 11, spacing of 6.16, and text of 8, since
// 0.34 · 22 = 7.48 is below the minimum.
VideoBarSizes video_bar_sizes(float video_height) {
  VideoBarSizes sizes;
  sizes.bar = std::clamp(0.11F * video_height, 18.0F, 40.0F);
  sizes.icon = 0.5F * sizes.bar;
  sizes.spacing = std::clamp(0.28F * sizes.bar, 4.0F, 10.0F);
  sizes.text = std::clamp(0.34F * sizes.bar, 8.0F, 15.0F);
  return sizes;
}

float video_duration(float player_duration) {
  // NaN needs its own test because std::max would hand it back unchanged. The small positive floor
  // lets video_progress divide by the result.
  if (std::isnan(player_duration)) return 0.001F;
  return std::max(player_duration, 0.001F);
}

float video_progress(std::optional<float> seek_dragged, float current_time, float duration) {
  // While the user drags the slider, the dragged fraction wins over the playback time, so the
  // handle doesn't jump back under the pointer.
  float progress = seek_dragged ? *seek_dragged : current_time / video_duration(duration);
  // std::clamp lets NaN through, so it must be replaced first.
  if (std::isnan(progress)) progress = 0.0F;
  return std::clamp(progress, 0.0F, 1.0F);
}

std::string video_clock(float seconds) {
  const double whole = std::isnan(seconds) || seconds < 0.0F ? 0.0 : std::floor(static_cast<double>(seconds));
  // The cap comes before the conversion because turning infinity or a huge value into an integer
  // is undefined. 75.9 seconds show as 1:15, and an hour as 60:00.
  const auto total = static_cast<std::int64_t>(std::min(whole, 9.0e15));
  return fmt::format("{}:{:02}", total / 60, total % 60);
}

std::string video_time_text(float current_time, float duration) {
  return fmt::format("{} / {}", video_clock(current_time), video_clock(duration));
}

Point reaction_picker_position(const BoardCamera& camera, Point board_point, float canvas_width, float canvas_height) {
  const Point s = board_to_screen(camera, board_point);
  // The inner std::max keeps the upper limit from dropping below 8 on a small canvas; std::clamp
  // requires ordered limits. On a canvas 1000 wide, x stays between 8 and 686.
  return {std::clamp(s.x - 20.0F, 8.0F, std::max(8.0F, canvas_width - 306.0F - 8.0F)),
          std::clamp(s.y - 26.0F, 8.0F, std::max(8.0F, canvas_height - 52.0F - 8.0F))};
}

}  // namespace kavelo::app
