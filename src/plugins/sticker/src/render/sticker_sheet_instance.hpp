#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillmere::plugins::sticker {

// One stack's top sheet as the instance buffer holds it: 16 floats, also the vertex layout of the buffer
// (instance step, stride 64). Each field's shader location is given beside it.
struct StickerSheetInstance {
  std::array<float, 2> position{};     // offset 0, location 0: world position of the card centre
  std::array<float, 2> scale{};        // offset 8, location 1: world scale on top of the size
  std::array<float, 2> size{};         // offset 16, location 2: card width and height, each at least 48
  float rotation = 0.0f;               // offset 24, location 3: world rotation, radians
  float curl = 0.0f;                   // offset 28, location 4: hover progress mapped onto 0.82 … 1.0
  std::array<float, 4> color_start{};  // offset 32, location 5: gradient start, RGBA
  std::array<float, 4> color_end{};    // offset 48, location 6: gradient end, RGBA

  friend bool operator==(const StickerSheetInstance&, const StickerSheetInstance&) = default;
};

inline constexpr std::uint64_t sticker_sheet_instance_stride = 64;

static_assert(sizeof(StickerSheetInstance) == sticker_sheet_instance_stride);
static_assert(offsetof(StickerSheetInstance, position) == 0);
static_assert(offsetof(StickerSheetInstance, scale) == 8);
static_assert(offsetof(StickerSheetInstance, size) == 16);
static_assert(offsetof(StickerSheetInstance, rotation) == 24);
static_assert(offsetof(StickerSheetInstance, curl) == 28);
static_assert(offsetof(StickerSheetInstance, color_start) == 32);
static_assert(offsetof(StickerSheetInstance, color_end) == 48);

}  // namespace quillmere::plugins::sticker
