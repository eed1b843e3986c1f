#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"

namespace quillmere::plugins::table {

namespace {

// The stroke every cell reaches past its tracks; the first track's content begins half a stroke in.
constexpr float track_stroke = 1.5f;

}  // namespace

float table_extent(std::span<const float> tracks) {
  float sum = 0.0f;
  for (const float track : tracks) sum += track;
  return sum + track_stroke;
}

float table_track_centre(float origin, std::span<const float> tracks, std::size_t index) {
  float before = 0.0f;
  for (std::size_t k = 0; k < index && k < tracks.size(); ++k) before += tracks[k];
  const float size = index < tracks.size() ? tracks[index] : 0.0f;
  return origin + track_stroke / 2.0f + before + size / 2.0f;
}

}  // namespace quillmere::plugins::table
