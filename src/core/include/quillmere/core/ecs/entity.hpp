#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace quillmere::core {

// A board engine's local entity identifier: a generation that is never 0 and an index. The 64-bit form
// carries the generation in the high half; a 64-bit value whose high half is 0 names no entity.
struct Entity {
  std::uint32_t index = 0;
  std::uint32_t generation = 1;

  static constexpr Entity from_parts(std::uint32_t index, std::uint32_t generation) { return Entity{index, generation}; }

  constexpr std::uint64_t to_bits() const { return (std::uint64_t{generation} << 32) | index; }

  static constexpr std::optional<Entity> from_bits(std::uint64_t bits) {
    const auto generation = static_cast<std::uint32_t>(bits >> 32);
    if (generation == 0) return std::nullopt;
    return Entity{static_cast<std::uint32_t>(bits), generation};
  }

  friend constexpr bool operator==(Entity, Entity) = default;
  // Ordered by the 64-bit form as an unsigned number: generation, then index.
  friend constexpr auto operator<=>(Entity a, Entity b) { return a.to_bits() <=> b.to_bits(); }
};

constexpr std::optional<Entity> entity_from_bits_opt(std::optional<std::uint64_t> bits) {
  if (!bits) return std::nullopt;
  return Entity::from_bits(*bits);
}

// "Entity(12v1)": index, "v", generation.
std::string to_string(Entity entity);
// The same text on a stream (test frameworks print values this way).
std::ostream& operator<<(std::ostream& out, Entity entity);

}  // namespace quillmere::core

template <>
struct std::hash<quillmere::core::Entity> {
  std::size_t operator()(quillmere::core::Entity entity) const noexcept {
    // splitmix64 finaliser: indices are dense, so spread them before a power-of-two table sees them.
    std::uint64_t x = entity.to_bits();
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
  }
};

template <>
struct fmt::formatter<quillmere::core::Entity> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(quillmere::core::Entity entity, Context& context) const {
    return fmt::format_to(context.out(), "Entity({}v{})", entity.index, entity.generation);
  }
};
