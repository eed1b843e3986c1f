#pragma once

// Turning double clicks on connectors into labels. The connector element leaves a marker where a connector
// was double-clicked; once per frame the connector system makes each marker a label: an empty text box
// parented to the connector, placed at the nearest point of its path and opened for editing, with the
// connector's LineLabel and the gap its stroke leaves around the text. The label exists locally at once; the
// commands that create it (and their inverses) wait in the world's PendingHistoryCommands under the text
// entity, so that the host commits them together with the label's first text, as one undo step.

#include <string_view>

namespace quillmere::core {
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::line {

// Size and look of a new label's text box.
inline constexpr float label_box_width = 250.0f;
inline constexpr float label_box_height = 35.0f;
inline constexpr float label_font_size = 18.0f;
inline constexpr float label_padding = 4.0f;
inline constexpr std::string_view label_font_id = "roboto";

// The connector system's pending-labels phase: markers become pending labels at the nearest position along
// the path, pending labels become text entities. A connector that already has a label gets no second one;
// a marker on anything but a connector is only removed.
void spawn_line_label(core::WorldContext& world);

}  // namespace quillmere::plugins::line
