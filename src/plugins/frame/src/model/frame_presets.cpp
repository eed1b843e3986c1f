/*
 * Maps frame size presets to their JSON names and side lengths through one table, and derives the
 * size a frame gets in a given orientation. Lookups by preset index the table, lookups by name
 * scan it, and both fall back to custom when nothing matches.
 */
#include <array>
#include <utility>

#include "quillmere/plugins/frame/components.hpp"

namespace quillmere::plugins::frame {
namespace {

struct PresetRow {
  FrameSizePreset preset;
  std::string_view name;
  core::Vec2 sides;
};

// Row order must follow the numeric values of FrameSizePreset, because preset_row uses the enum
// value as the index; a row out of place would hand out another preset's name and sides.
constexpr std::array<PresetRow, 8> preset_rows = {{
    {FrameSizePreset::Custom, "custom", {800.0f, 600.0f}},
    {FrameSizePreset::A4, "a4", {595.0f, 842.0f}},
    {FrameSizePreset::Letter, "letter", {612.0f, 792.0f}},
    {FrameSizePreset::Widescreen, "16:9", {960.0f, 540.0f}},
    {FrameSizePreset::Standard, "4:3", {800.0f, 600.0f}},
    {FrameSizePreset::Square, "1:1", {600.0f, 600.0f}},
    {FrameSizePreset::A3, "a3", {842.0f, 1191.0f}},
    {FrameSizePreset::A2, "a2", {1191.0f, 1684.0f}},
}};

// A stored byte beyond the table reads as custom rather than indexing past it.
const PresetRow& preset_row(FrameSizePreset preset) {
  const auto index = static_cast<std::size_t>(preset);
  return index < preset_rows.size() ? preset_rows[index] : preset_rows[0];
}

}  // namespace

std::string_view preset_json_name(FrameSizePreset preset) { return preset_row(preset).name; }

FrameSizePreset preset_from_json_name(std::string_view name) {
  // The custom row is skipped: its name gives custom like any unknown text.
  for (std::size_t index = 1; index < preset_rows.size(); ++index) {
    if (preset_rows[index].name == name) return preset_rows[index].preset;
  }
  return FrameSizePreset::Custom;
}

core::Vec2 preset_side_lengths(FrameSizePreset preset) { return preset_row(preset).sides; }

bool preset_default_landscape(FrameSizePreset preset) {
  return preset == FrameSizePreset::Widescreen || preset == FrameSizePreset::Standard;
}

core::Vec2 preset_frame_size(FrameSizePreset preset, bool landscape) {
  core::Vec2 size = preset_side_lengths(preset);
  // Swaps only when the sides run against the requested orientation: A4 (595 x 842) becomes 842 x
  // 595 in landscape, 16:9 (960 x 540) becomes 540 x 960 in portrait. Equal sides pass neither
  // test.
  const bool swap = landscape ? size.y > size.x : size.x > size.y;
  if (swap) std::swap(size.x, size.y);
  return size;
}

}  // namespace quillmere::plugins::frame
