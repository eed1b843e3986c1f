#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::frame {

// The page size a frame was made with. Stored in 8 bits; the numbering is part of the saved data.
enum class FrameSizePreset : std::uint8_t {
  Custom = 0,
  A4 = 1,
  Letter = 2,
  Widescreen = 3,  // "16:9"
  Standard = 4,    // "4:3"
  Square = 5,      // "1:1"
  A3 = 6,
  A2 = 7,
};

// Border patterns, numbered as the connector polyline's pattern so the border takes the value unchanged.
inline constexpr std::uint32_t frame_stroke_solid = 0;
inline constexpr std::uint32_t frame_stroke_dashed = 1;
inline constexpr std::uint32_t frame_stroke_dotted = 2;
inline constexpr std::uint32_t frame_stroke_wavy = 3;

// One per frame element. Position and size are not here: the centre is the Transform's position, the size
// that of the BoundingBox. Every opacity is the alpha channel of its colour. Registry key "frame".
struct Frame {
  static constexpr std::string_view type_path = "quillmere_plugin_frame::components::Frame";
  static constexpr std::string_view registry_key = "frame";

  static constexpr utils::Color default_fill_color{0.98f, 0.98f, 0.98f, 0.3f};
  static constexpr utils::Color default_stroke_color{0.25f, 0.25f, 0.25f, 1.0f};
  static constexpr utils::Color default_title_color{0.4f, 0.4f, 0.4f, 1.0f};
  static constexpr utils::Color default_title_fill_color{0.9f, 0.9f, 0.9f, 0.0f};
  static constexpr float default_stroke_width = 2.0f;

  std::string title = "Frame";
  std::string notes;
  // Local to this client's world: every client spawns a title of its own, so it never travels in JSON.
  std::optional<core::Entity> title_entity;
  utils::Color fill_color = default_fill_color;
  utils::Color stroke_color = default_stroke_color;
  utils::Color title_color = default_title_color;
  // The highlight behind the title text; alpha 0 draws none.
  utils::Color title_fill_color = default_title_fill_color;
  std::uint32_t stroke_style = frame_stroke_solid;
  float stroke_width = default_stroke_width;  // world units
  bool landscape = false;
  FrameSizePreset size_preset = FrameSizePreset::Custom;

  friend bool operator==(const Frame&, const Frame&) = default;
};

// Carried by a member element: the frame it lies in. Derived by every client, never in JSON.
struct FrameContent {
  static constexpr std::string_view type_path = "quillmere_plugin_frame::components::FrameContent";

  core::Entity frame;

  friend constexpr bool operator==(const FrameContent&, const FrameContent&) = default;
};

// Carried by a title entity: the frame whose title it shows. Derived by every client, never in JSON.
struct FrameTitleLink {
  static constexpr std::string_view type_path = "quillmere_plugin_frame::components::FrameTitleLink";

  core::Entity frame;

  friend constexpr bool operator==(const FrameTitleLink&, const FrameTitleLink&) = default;
};

// The preset's JSON name: "custom", "a4", "letter", "16:9", "4:3", "1:1", "a3", "a2".
std::string_view preset_json_name(FrameSizePreset preset);
// The preset a JSON name gives; custom for any other text ("A4" and "custom" included).
FrameSizePreset preset_from_json_name(std::string_view name);
// The two side lengths in world units, in table order (custom has 800 × 600, never used to size a frame).
core::Vec2 preset_side_lengths(FrameSizePreset preset);
// Landscape for 16:9 and 4:3, portrait for every other preset.
bool preset_default_landscape(FrameSizePreset preset);
// Width and height of the preset in that orientation: portrait puts the smaller side across.
core::Vec2 preset_frame_size(FrameSizePreset preset, bool landscape);

}  // namespace quillmere::plugins::frame
