/*
 * Hands out increasing 32-bit numbers from 0; the atomic increment gives concurrent callers
 * distinct values until it wraps.
 */
#include "quillmere/core/ecs/type_id.hpp"

#include <atomic>

namespace quillmere::core::detail {

std::uint32_t next_type_ordinal() {
  static std::atomic<std::uint32_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace quillmere::core::detail
