#pragma once

// What the glyph-loop tests share: bit-for-bit float comparison and random text records drawn from a list
// of text pieces, mostly ordinary with every fourth from the extremes (tiny, negative, huge, NaN and zero
// sizes, turns near and at the half turn, far and infinite origins).

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/text_element/render/glyph_records.hpp"
#include "render/glyph_quads.hpp"

namespace kavelo::testing {

// The same bits, or both NaN.
inline bool same_float(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

// The `index`-th record of `count` for `entity`: a text of up to `max_length - 1` pieces, then its size,
// turn, origin, pivot and a line height in steps of 1 / `line_height_divisions`. Style and colour are the
// caller's.
inline quillmere::plugins::text_element::TextDrawRecord random_text_record(
    std::mt19937& random, std::uint32_t index, quillmere::core::Entity entity, std::span<const std::string> pieces,
    std::size_t max_length, float line_height_divisions) {
  static constexpr float sizes[] = {16.0f, 23.0f, 0.5f, 1e-40f, 1e-30f, -12.0f, 3e33f, 1e38f,
                                    std::numeric_limits<float>::quiet_NaN(), 0.0f};
  static constexpr float rotations[] = {0.0f, -0.0f, 0.7f, std::numbers::pi_v<float>, 1e-9f};
  static constexpr float origins[] = {0.0f, -0.0f, 12.5f, -3e4f, 1e35f, std::numeric_limits<float>::infinity()};
  const auto pick = [&](const auto& values) { return values[random() % std::size(values)]; };

  quillmere::plugins::text_element::TextDrawRecord record;
  record.entity = entity;
  record.font_id = "roboto";
  const std::size_t length = random() % max_length;
  for (std::size_t k = 0; k < length; ++k) record.text += pick(pieces);
  const bool extreme = index % 4 == 0;
  record.font_size = extreme ? pick(sizes) : 8.0f + static_cast<float>(random() % 400) / 8.0f;
  record.rotation = extreme || index % 3 == 0 ? pick(rotations) : 0.0f;
  record.origin = {extreme ? pick(origins) : static_cast<float>(random() % 2000) - 1000.0f,
                   extreme ? pick(origins) : static_cast<float>(random() % 2000) / 3.0f};
  record.has_pivot = random() % 2 == 0;
  record.pivot = {static_cast<float>(random() % 100) / 7.0f, -0.0f};
  record.line_height = extreme ? -40.0f : static_cast<float>(random() % 10) / line_height_divisions;
  return record;
}

}  // namespace kavelo::testing
