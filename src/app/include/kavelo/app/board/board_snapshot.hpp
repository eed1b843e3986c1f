#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/client/rest/participant.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"

// The read-only picture of the active board that the board host publishes after each frame. Screens read
// only this, never the engine. The members that own heap memory sit behind shared immutable pointers: a
// frame that changed none of them publishes the previous frame's pointers again, so readers and the
// publisher copy counters, not texts.
namespace kavelo::app {

using quillmere::client::Participant;

// One element of the board as the element list shows it.
struct ElementSummary {
  std::string kind;
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::optional<std::string> name;  // never empty when present
  std::uint64_t element_id = 0;     // the wire id when mapped, else the entity's bits
  friend bool operator==(const ElementSummary&, const ElementSummary&) = default;
};

// The texts an element's own codecs give it in the element list.
struct ElementTexts {
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
};

// A collaborator's cursor placed on the canvas for the current frame.
struct RemoteCursorLabel {
  std::string name;
  float x = 0.0f;  // logical pixels relative to the canvas
  float y = 0.0f;
  std::array<std::uint8_t, 3> color{};
  friend bool operator==(const RemoteCursorLabel&, const RemoteCursorLabel&) = default;
};

using BoardTitles = std::map<std::string, std::string, std::less<>>;

template <typename T>
using Shared = std::shared_ptr<const T>;

struct BoardSnapshot {
  Shared<std::string> board_id;
  Shared<std::string> session_id;
  Shared<std::vector<Participant>> participants;
  Shared<std::vector<ElementSummary>> elements;
  Shared<std::vector<RemoteCursorLabel>> cursor_labels;
  Shared<std::vector<std::string>> loading_fonts;
  Shared<std::string> follow_target;  // null: nobody followed
  Shared<std::string> presenter;      // null: nobody presents
  Shared<std::string> flash_message;  // null: no message
  quillmere::core::CursorKind cursor_kind;
  std::optional<std::uint32_t> upload_percent;
  Shared<nlohmann::json> selection_payload;  // null without a selection
  Shared<BoardTitles> board_titles;
  float camera_x = 0.0f;
  float camera_y = 0.0f;
  float zoom = 1.0f;
  float viewport_width = 0.0f;
  float viewport_height = 0.0f;
  float scale = 1.0f;
  std::uint64_t follower_count = 0;
  std::int32_t zoom_percent = 100;
  bool can_merge_cells = false;
  bool table_cell_selected = false;
  bool can_undo = false;
  bool can_redo = false;
  bool needs_redraw = false;
  // Wall-clock ms at which a paced animation in view (a GIF) wants its next frame; none without one.
  std::optional<double> animation_due_ms;
  bool view_animating = false;
  bool text_editing = false;
  bool has_selection = false;  // the interaction state's selection is not empty
  std::optional<bool> remote_cursors_visible;  // unset counts as visible
  bool presenting = false;
  bool is_owner = false;
};

// round(zoom × 100), saturated to the 32-bit range; 0 for NaN.
std::int32_t zoom_percent_of(float zoom);

}  // namespace kavelo::app
