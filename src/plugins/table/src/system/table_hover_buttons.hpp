#pragma once

// The buttons around a selected table under the pointer: above the hovered column two "+" buttons on its
// borders and a grip on its centre, left of the hovered row the same for rows. A click raises
// "table_add_column", "table_add_row", "table_select_column" or "table_select_row" with the table's id;
// the application makes the structural edit or the selection. The buttons are auxiliary shapes of this
// engine's world only (NonSelectable, no element marker): spawned, recoloured and despawned directly,
// never through commands, so they reach no commit, snapshot, clipboard or element list.

#include <cstdint>
#include <optional>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_system.hpp"

namespace quillmere::plugins::table {

// What the current buttons were built for. The five rounded keys follow the table's screen place and size
// in half-pixel steps and the zoom in steps of 1/512, so a pan keeps the buttons and a zoom rebuilds them.
struct HoverButtonsKey {
  bool column_found = false;
  std::uint64_t column = 0;  // compared only when found
  bool row_found = false;
  std::uint64_t row = 0;  // compared only when found
  std::uint64_t table_id = 0;
  std::int64_t zoom_key = 0;
  std::int64_t left_key = 0;
  std::int64_t top_key = 0;
  std::int64_t width_key = 0;
  std::int64_t height_key = 0;
  bool near = false;
  bool column_wide = false;
  bool row_tall = false;

  friend bool operator==(const HoverButtonsKey& a, const HoverButtonsKey& b);
};

// round(value), halves away from zero; saturated beyond the i64 range, 0 for a NaN.
std::int64_t hover_buttons_key_value(double value);

// The world system; one instance per engine, run every frame with the interaction state.
class TableHoverButtons final : public core::WorldSystem {
 public:
  void run(core::WorldContext& world, core::InteractionState* interaction) override;

  std::optional<HoverButtonsKey> layout_key;
  // The button entities, in creation order (their bars and dots hang under them through Parent).
  std::vector<core::Entity> buttons;
  std::optional<core::Entity> table;

 private:
  void hide(core::WorldContext& world);
  void despawn_buttons(core::WorldContext& world);

  // Kept between frames so that a frame with an unchanged key allocates nothing for its measurement.
  std::vector<float> column_sums_;
  std::vector<float> row_sums_;
  std::vector<std::uint32_t> column_counts_;
  std::vector<std::uint32_t> row_counts_;
};

}  // namespace quillmere::plugins::table
