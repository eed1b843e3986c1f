#pragma once

// Keeping every connector label on its connector with the stroke open around it. A label lives in two
// places: the connector's LineLabel and LineGap, and a separate text entity; either can change on its own
// (an edit, a move, a reshape, a remote commit). Once a frame, after the connector system, the label-gap
// system brings them together again:
//   - each label text is made a child of its connector, and a label whose text is gone is dropped;
//   - the gap's position along the path (where a dragged label was left) is carried back into the label;
//   - each label is laid out: its text sits at its anchor, turned with the path unless level, its text box
//     is fitted to its text, and the connector's own gap takes the text's size;
//   - every connector passing under another connector's label gets those labels' rectangles as its
//     LineGapList, so that its stroke leaves them open too.
// Re-parenting, dropping and position carry-over are undoable actions queued on PendingCommitActions; the
// rest (gap sizes, text placement and width, gap lists) is derived again on every client and written
// straight into the world. Between runs only LabelRectCache is kept: with it, and no structural change or
// despawn since, a run touches just the connectors whose records changed and those near their labels.

#include <cstddef>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::core {
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::line {

// The board rectangle of one laid-out label: centred on its anchor, turned by the label's own angle (the
// connector's rotation is not added), half sizes those of the connector's gap.
struct LabelRect {
  core::Entity connector;
  float x = 0.0f;
  float y = 0.0f;
  float half_width = 0.0f;
  float half_height = 0.0f;
  float angle = 0.0f;

  friend constexpr bool operator==(const LabelRect&, const LabelRect&) = default;
};

// World resource: the label rectangles the previous run left, by connector.
struct LabelRectCache {
  std::unordered_map<core::Entity, LabelRect> rects;
};

// A fitted label never grows wider than this by itself; a text that wraps below it is widened to it.
inline constexpr float label_max_width = 250.0f;

// One label's layout on connector `connector` with its text `text` at position `t`: places the text's
// Transform (relative to the connector), fits its text box width, sizes the connector's LineGap (when it
// has one) and answers the label's board rectangle. None without a path, without text size, or when the
// connector has no Transform or BoundingBox. Writes are compared first and marked when made.
std::optional<LabelRect> lay_out_line_label(core::WorldContext& world, core::Entity connector, core::Entity text,
                                            float t);

// The gap a connector's stroke opens under another connector's label: the label's rectangle grown by 1.
line_element::GapBox gap_box_of(const LabelRect& rect);
// The order gap lists are kept in: x, then y, half width, half height and angle, each in the IEEE 754
// total order.
bool gap_box_before(const line_element::GapBox& a, const line_element::GapBox& b);
// Whether `items` (not empty) differs from the stored list beyond the tolerances: centres or half sizes
// apart by a squared distance above 0.000001, angles by more than 0.001; always true without a list.
bool gap_list_differs(const line_element::LineGapList* current, std::span<const line_element::GapBox> items);

enum class LabelSyncMode {
  // An incremental run that found nothing to do.
  Nothing,
  Incremental,
  Full,
};

// What one synchronisation did, for its system and for measurements.
struct LabelSyncSummary {
  LabelSyncMode mode = LabelSyncMode::Nothing;
  // The label texts laid out, in processing order.
  std::vector<core::Entity> laid_out_texts;
};

// One synchronisation of every label with its connector (or, incrementally, of those whose records
// changed): see the top of this file.
LabelSyncSummary sync_line_labels(core::WorldContext& world);

// Whether anything recorded since the change sets were last cleared could move, resize or re-parent a
// label: a structural change, a despawn, a label or double click still waiting for its text, or a change
// of a connector's geometry, label or gap or of a text's content, Transform, BoundingBox or Parent.
bool label_sync_due(const core::WorldContext& world);

// The world system that runs sync_line_labels when label_sync_due says so. A label text the run asked to
// lay out again is laid out at once when the board has fonts, and the labels are synchronised once more, so
// that the gap fits the new text in the same frame: the change marks of a late system do not survive the
// frame for the text pass to see them. A run of 4 ms or more (the world's clock) is logged at debug level.
class LabelGapSystem final : public core::WorldSystem {
 public:
  void run(core::WorldContext& world, core::InteractionState* interaction) override;

  // How many times sync_line_labels was called.
  std::size_t sync_calls() const { return sync_calls_; }
  // What the last call did.
  const LabelSyncSummary& last_summary() const { return last_summary_; }

 private:
  std::size_t sync_calls_ = 0;
  LabelSyncSummary last_summary_;
};

}  // namespace quillmere::plugins::line
