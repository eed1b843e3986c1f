#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {

struct InteractionState;

// An outline that a creation tool shows while the user drags out an element, kept as the tool state
// "polyline.preview" and drawn by the connector machinery.
struct PolylinePreview {
  static constexpr std::string_view tool_state_name = "polyline.preview";

  std::vector<Vec2> points;
  utils::Color color{0.0f, 0.0f, 0.0f, 1.0f};
  // The stroke's thickness.
  float width = 1.0f;
  bool closed = false;
  // Which ends carry an arrow head (0 none, 1 end, 2 start, 3 both) and their style, as connectors number
  // them.
  std::uint32_t arrow = 0;
  std::uint32_t arrow_style = 0;

  friend bool operator==(const PolylinePreview&, const PolylinePreview&) = default;
};

// Further open or closed paths a creation tool shows beside its main preview (the rings of a database
// shape), kept as the tool state "polyline.preview.list".
struct PolylinePreviewList {
  static constexpr std::string_view tool_state_name = "polyline.preview.list";

  std::vector<PolylinePreview> previews;

  friend bool operator==(const PolylinePreviewList&, const PolylinePreviewList&) = default;
};

// Stores the preview under "polyline.preview", replacing an earlier one, and asks for a redraw.
void set_polyline_preview(InteractionState& state, PolylinePreview preview);
// Removes "polyline.preview" and asks for a redraw.
void clear_polyline_preview(InteractionState& state);
// The preview shown now, or null.
const PolylinePreview* polyline_preview(const InteractionState& state);

// The same three for "polyline.preview.list".
void set_polyline_preview_list(InteractionState& state, PolylinePreviewList list);
void clear_polyline_preview_list(InteractionState& state);
const PolylinePreviewList* polyline_preview_list(const InteractionState& state);

}  // namespace quillmere::core
