#pragma once

#include <cstdint>

#include "quillmere/core/ecs/entity.hpp"

// The two signatures by which the voting system tells a frame that changes nothing from one that moves
// badges and from one that changes what they show. Each anchor is hashed alone and the hashes are added
// with wrapping, so the candidates' order does not matter; the sum is then hashed with the frame's values.
namespace quillmere::plugins::voting {

// round(value) with halves away from zero, held within the signed 64-bit range; a NaN is 0.
std::int64_t quantize(double value);

// A world coordinate in quarter units, the precision at which anchors are compared.
std::int64_t quarter_units(float coordinate);

// What one anchor's badge shows.
std::uint64_t anchor_structure_hash(core::Entity candidate, std::uint32_t count);
// Where one anchor's badge goes, its corner in quarter units.
std::uint64_t anchor_layout_hash(core::Entity candidate, std::int64_t quarter_x, std::int64_t quarter_y);

std::uint64_t structure_signature_of(std::uint64_t anchor_sum, bool can_vote, bool ended, std::uint32_t highest);
// The zoom to 1/200.
std::uint64_t layout_signature_of(std::uint64_t anchor_sum, float zoom);

}  // namespace quillmere::plugins::voting
