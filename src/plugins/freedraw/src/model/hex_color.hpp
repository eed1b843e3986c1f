#pragma once

#include <cstdint>

#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::freedraw {

// An opaque colour from one number with red in bits 16–23, green in 8–15 and blue in 0–7.
inline utils::Color opaque_color_of(std::uint32_t value) {
  const auto channel = [value](int shift) { return static_cast<float>((value >> shift) & 0xFFu) / 255.0f; };
  return utils::Color{channel(16), channel(8), channel(0), 1.0f};
}

}  // namespace quillmere::plugins::freedraw
