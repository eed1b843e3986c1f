#include "kavelo/app/view/avatar_picture.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "quillmere/utils/image_decode.hpp"

namespace kavelo::app {

namespace {

// The block sums read pixels as words, channel 0 in the lowest byte.
static_assert(std::endian::native == std::endian::little);

// An RGBA picture held by its rows.
struct Rgba {
  const std::uint8_t* pixels;
  std::uint32_t stride;  // pixels per row
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return pixels + (std::size_t{y} * stride + x) * 4; }
};

// The square of side `side` at (left, top) averaged down to `m` × `m` blocks of whole source pixels: block i
// spans [⌊i·side/m⌋, ⌊(i+1)·side/m⌋) on each axis, so every source pixel counts once and the blocks differ by
// at most one pixel in size. Integer sums, one pass over the source: the costly part of shrinking a large
// picture.
std::vector<std::uint8_t> block_average(Rgba source, std::uint32_t left, std::uint32_t top, std::uint32_t side,
                                        std::uint32_t m) {
  std::vector<std::uint32_t> edges(m + 1);
  for (std::uint32_t i = 0; i <= m; ++i) edges[i] = static_cast<std::uint32_t>(std::uint64_t{i} * side / m);
  std::vector<std::uint32_t> sums(std::size_t{m} * m * 4, 0);
  for (std::uint32_t row_block = 0; row_block < m; ++row_block) {
    std::uint32_t* block_row = &sums[std::size_t{row_block} * m * 4];
    for (std::uint32_t y = edges[row_block]; y < edges[row_block + 1]; ++y) {
      const std::uint8_t* p = source.at(left, top + y);
      for (std::uint32_t column_block = 0; column_block < m; ++column_block) {
        // Two pixels at a time with their channels in 16-bit lanes: `even` holds bytes 0 and 2 of both,
        // `odd` bytes 1 and 3. A block is at most 255 pixels wide here, so no lane can carry into the next.
        std::uint64_t even = 0;
        std::uint64_t odd = 0;
        constexpr std::uint64_t mask = 0x00FF00FF00FF00FFull;
        std::uint32_t x = edges[column_block];
        const std::uint32_t end = edges[column_block + 1];
        for (; x + 2 <= end; x += 2, p += 8) {
          std::uint64_t two;
          std::memcpy(&two, p, 8);
          even += two & mask;
          odd += (two >> 8) & mask;
        }
        if (x < end) {
          std::uint32_t one;
          std::memcpy(&one, p, 4);
          even += one & 0x00FF00FFu;
          odd += (one >> 8) & 0x00FF00FFu;
          p += 4;
        }
        const auto lane = [](std::uint64_t lanes, int index) { return static_cast<std::uint32_t>((lanes >> (16 * index)) & 0xFFFF); };
        std::uint32_t* sum = block_row + column_block * 4;
        sum[0] += lane(even, 0) + lane(even, 2);
        sum[2] += lane(even, 1) + lane(even, 3);
        sum[1] += lane(odd, 0) + lane(odd, 2);
        sum[3] += lane(odd, 1) + lane(odd, 3);
      }
    }
  }
  std::vector<std::uint8_t> out(sums.size());
  for (std::uint32_t i = 0; i < m; ++i) {
    for (std::uint32_t j = 0; j < m; ++j) {
      const std::uint32_t area = (edges[i + 1] - edges[i]) * (edges[j + 1] - edges[j]);
      for (int c = 0; c < 4; ++c) {
        const std::size_t at = (std::size_t{i} * m + j) * 4 + c;
        out[at] = static_cast<std::uint8_t>((sums[at] + area / 2) / area);
      }
    }
  }
  return out;
}

// The square of side `side` at (left, top) scaled to 72 × 72. Each target pixel averages the source pixels
// its square covers, weighted by the covered area, so that a picture shrinks without aliasing and a smaller
// one is stretched smoothly.
std::vector<std::uint8_t> area_resample(Rgba source, std::uint32_t left, std::uint32_t top, std::uint32_t side) {
  std::vector<std::uint8_t> out(std::size_t{avatar_side} * avatar_side * 4);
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
          const std::uint8_t* pixel = source.at(left + sx, top + sy);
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

std::vector<std::uint8_t> scaled_square(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t left,
                                        std::uint32_t top, std::uint32_t side) {
  const Rgba source{rgba, width};
  if (side == avatar_side) {
    std::vector<std::uint8_t> out(std::size_t{avatar_side} * avatar_side * 4);
    for (std::uint32_t y = 0; y < avatar_side; ++y) {
      std::copy_n(source.at(left, top + y), avatar_side * 4, out.data() + y * avatar_side * 4);
    }
    return out;
  }
  // A picture at least twice the size shrinks by whole-pixel blocks straight to 72 × 72 (blocks of ⌊side/72⌋
  // or one more pixel, every source pixel counted once); a smaller one is resampled by covered area.
  if (side / avatar_side < 2) return area_resample(source, left, top, side);
  return block_average(source, left, top, side, avatar_side);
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
  // A picture comes from whoever uploaded it: it is read by the hardened readers, whose limits are checked
  // against the header's claimed size before any pixel memory is taken, never by sizes a chunk declares.
  const quillmere::utils::PngLimits limits{
      .max_width = static_cast<std::uint32_t>(avatar_max_source_pixels),
      .max_height = static_cast<std::uint32_t>(avatar_max_source_pixels),
      .max_pixel_bytes = static_cast<std::size_t>(avatar_max_source_pixels * 4),
      .max_chunk_bytes = std::size_t{1} << 20,
  };
  auto decoded = quillmere::utils::decode_image_rgba(bytes, limits);
  if (!decoded || decoded->width == 0 || decoded->height == 0) return std::nullopt;
  const std::uint32_t w = decoded->width;
  const std::uint32_t h = decoded->height;
  const std::uint32_t side = std::min(w, h);
  std::vector<std::uint8_t> square = scaled_square(decoded->pixels.data(), w, (w - side) / 2, (h - side) / 2, side);
  apply_round_mask(square);
  return square;
}

}  // namespace kavelo::app
