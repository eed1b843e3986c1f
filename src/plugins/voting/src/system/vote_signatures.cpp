#include "system/vote_signatures.hpp"

#include <cmath>
#include <limits>

#include "quillmere/utils/siphash.hpp"

namespace quillmere::plugins::voting {
namespace {

// Fixed, so that a signature is the same on every run.
constexpr std::uint64_t signature_key0 = 0x766f74652d626164ULL;
constexpr std::uint64_t signature_key1 = 0x67652d7369676e73ULL;

utils::SipHasher24 signature_hasher() { return utils::SipHasher24(signature_key0, signature_key1); }

std::uint64_t as_u64(std::int64_t value) { return static_cast<std::uint64_t>(value); }

}  // namespace

std::int64_t quantize(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact in a double; anything at or past it does not fit.
  constexpr double limit = 9223372036854775808.0;
  if (value >= limit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -limit) return std::numeric_limits<std::int64_t>::min();
  // Truncated, then moved by the fraction, which is exact: below 2^52 the difference of a double and its
  // integer part is representable, and from 2^52 on every double is an integer. Cheaper than a call to round.
  std::int64_t whole = static_cast<std::int64_t>(value);
  const double fraction = value - static_cast<double>(whole);
  if (fraction >= 0.5) ++whole;
  if (fraction <= -0.5) --whole;
  return whole;
}

std::int64_t quarter_units(float coordinate) { return quantize(static_cast<double>(coordinate) * 4.0); }

std::uint64_t anchor_structure_hash(core::Entity candidate, std::uint32_t count) {
  utils::SipHasher24 hasher = signature_hasher();
  hasher.write_u64(candidate.to_bits());
  hasher.write_u32(count);
  return hasher.finish();
}

std::uint64_t anchor_layout_hash(core::Entity candidate, std::int64_t quarter_x, std::int64_t quarter_y) {
  utils::SipHasher24 hasher = signature_hasher();
  hasher.write_u64(candidate.to_bits());
  hasher.write_u64(as_u64(quarter_x));
  hasher.write_u64(as_u64(quarter_y));
  return hasher.finish();
}

std::uint64_t structure_signature_of(std::uint64_t anchor_sum, bool can_vote, bool ended, std::uint32_t highest) {
  utils::SipHasher24 hasher = signature_hasher();
  hasher.write_u64(anchor_sum);
  hasher.write_u8(can_vote ? 1 : 0);
  hasher.write_u8(ended ? 1 : 0);
  hasher.write_u32(highest);
  return hasher.finish();
}

std::uint64_t layout_signature_of(std::uint64_t anchor_sum, float zoom) {
  utils::SipHasher24 hasher = signature_hasher();
  hasher.write_u64(anchor_sum);
  hasher.write_u64(as_u64(quantize(static_cast<double>(zoom) * 200.0)));
  return hasher.finish();
}

}  // namespace quillmere::plugins::voting
