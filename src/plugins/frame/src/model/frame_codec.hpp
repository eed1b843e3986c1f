#pragma once

// The "frame" JSON read into plain values before the world is touched, and written back from the
// components that paint a frame.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/frame/components.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::frame {

// The colour, opacity and stroke keys. A colour is none for "none" and for a text that does not read;
// the *_none flags tell the keyword apart; opacities are already alphas.
struct FrameStyleValues {
  std::optional<utils::Color> fill_color;
  bool fill_none = false;
  std::optional<float> fill_opacity;
  std::optional<utils::Color> stroke_color;
  bool stroke_none = false;
  std::optional<float> stroke_opacity;
  std::optional<float> stroke_width;  // never negative
  std::optional<std::uint32_t> stroke_style;
  std::optional<utils::Color> title_color;
  std::optional<utils::Color> title_fill_color;
  bool title_fill_none = false;
  std::optional<float> title_fill_opacity;
};

struct FrameRecord {
  core::Vec2 position;
  core::Vec2 size{400.0f, 300.0f};  // "width" and "height" as read, before the preset rule
  bool has_width_key = false;       // present whatever its value
  bool has_height_key = false;
  std::string title = "Frame";
  std::string notes;
  FrameStyleValues style;
  FrameSizePreset preset = FrameSizePreset::Custom;
  std::optional<bool> landscape;  // none: the preset's default orientation
};

// Reads every key the codec knows; any key missing or of another type takes its default. Never fails.
FrameRecord read_frame_record(const nlohmann::json& component);

// The frame's size: a preset frame whose JSON lacks "width" or "height" takes the preset's sides in its
// orientation; otherwise the sizes read.
core::Vec2 frame_record_size(const FrameRecord& record, bool landscape);

// Applies the fill, stroke, stroke style, title colour and title fill rules to the frame's current values
// (create starts from the defaults, update from what the frame has).
void apply_frame_style(Frame& frame, const FrameStyleValues& style);

// What the written JSON takes its paint from: the solid Fill and the border when the element has them.
struct FramePaint {
  std::optional<core::Fill> fill;
  std::optional<core::PolylineGeometry> border;
};

// The frame's whole "frame" JSON: every key, the fill from a solid Fill, the stroke from the border.
nlohmann::json write_frame_json(const Frame& frame, const core::Transform& transform, const core::BoundingBox& bounds,
                                const FramePaint& paint);

}  // namespace quillmere::plugins::frame
