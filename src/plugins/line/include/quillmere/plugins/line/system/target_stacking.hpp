#pragma once

// Keeping a bound connector above what it connects: a connector drawn under its targets would vanish into
// them. The connector system's z phase puts every bound connector one above the highest of its targets, in
// the highest layer among them.

#include <cstdint>
#include <optional>

#include "quillmere/core/components/z_index.hpp"

namespace quillmere::core {
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::line {

// The highest layer among a connector's targets so far and the highest value seen in that layer.
struct ZAccumulator {
  std::optional<std::uint8_t> layer;
  std::optional<std::int32_t> value;

  friend constexpr bool operator==(const ZAccumulator&, const ZAccumulator&) = default;
};

// Folds one target's stacking in: a higher layer replaces what was seen, the same layer keeps the larger
// value, a lower layer changes nothing.
void accumulate_target_z(ZAccumulator& accumulator, const core::ZIndex& target);

// One above the accumulated value in the accumulated layer; none until a target was folded in. A value at
// the top of the range stays there rather than wrapping below every other element.
std::optional<core::ZIndex> stacking_above(const ZAccumulator& accumulator);

// The z phase over every connector with a LineBinding: a connector whose bound targets carry a ZIndex gets
// the ZIndex above them, recorded only when it differs; one without such targets keeps its stacking.
void stack_above_targets(core::WorldContext& world);

}  // namespace quillmere::plugins::line
