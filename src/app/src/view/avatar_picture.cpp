#include "kavelo/app/view/avatar_picture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <stb_image.h>

namespace kavelo::app {

namespace {

struct StbFree {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

// The centred square of side `side` at (left, top) of an RGBA source, scaled to 72 × 72. Each target pixel
// averages the source pixels its square covers, weighted by the covered area, so that a large picture
// shrinks without aliasing and a smaller one is stretched smoothly.
std::vector<std::uint8_t> scaled_square(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t left,
                                        std::uint32_t top, std::uint32_t side) {
  std::vector<std::uint8_t> out(std::size_t{avatar_side} * avatar_side * 4);
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return rgba + (std::size_t{top + y} * width + left + x) * 4; };
  if (side == avatar_side) {
    for (std::uint32_t y = 0; y < avatar_side; ++y) std::copy_n(at(0, y), avatar_side * 4, out.data() + y * avatar_side * 4);
    return out;
  }
  const double step = double(side) / avatar_side;
  for (std::uint32_t ty = 0; ty < avatar_side; ++ty) {
    const double y0 = ty * step;
    const double y1 = y0 + step;
    for (std::uint32_t tx = 0; tx < avatar_side; ++tx) {
      const double x0 = tx * step;
      const double x1 = x0 + step;
      double sum[4] = {};
      double area = 0.0;
      for (auto sy = static_cast<std::uint32_t>(y0); sy < side && sy < y1; ++sy) {
        const double cover_y = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (auto sx = static_cast<std::uint32_t>(x0); sx < side && sx < x1; ++sx) {
          const double weight = cover_y * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
          const std::uint8_t* pixel = at(sx, sy);
          for (int c = 0; c < 4; ++c) sum[c] += weight * pixel[c];
          area += weight;
        }
      }
      std::uint8_t* target = out.data() + (std::size_t{ty} * avatar_side + tx) * 4;
      for (int c = 0; c < 4; ++c) target[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c] / area), 0L, 255L));
    }
  }
  return out;
}

void apply_round_mask(std::vector<std::uint8_t>& rgba) {
  constexpr double radius = avatar_side / 2.0;
  for (std::uint32_t y = 0; y < avatar_side; ++y) {
    for (std::uint32_t x = 0; x < avatar_side; ++x) {
      const double d = std::hypot(x + 0.5 - radius, y + 0.5 - radius);
      const double coverage = std::clamp(radius - d, 0.0, 1.0);
      std::uint8_t& alpha = rgba[(std::size_t{y} * avatar_side + x) * 4 + 3];
      alpha = static_cast<std::uint8_t>(std::clamp(alpha * coverage, 0.0, 255.0));
    }
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> avatar_thumbnail(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > std::size_t(std::numeric_limits<int>::max())) return std::nullopt;
  const int length = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) return std::nullopt;
  if (width <= 0 || height <= 0 || std::uint64_t(width) * std::uint64_t(height) > avatar_max_source_pixels) {
    return std::nullopt;
  }
  std::unique_ptr<unsigned char, StbFree> pixels(stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4));
  if (!pixels) return std::nullopt;
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  const std::uint32_t side = std::min(w, h);
  std::vector<std::uint8_t> square = scaled_square(pixels.get(), w, (w - side) / 2, (h - side) / 2, side);
  apply_round_mask(square);
  return square;
}

}  // namespace kavelo::app
