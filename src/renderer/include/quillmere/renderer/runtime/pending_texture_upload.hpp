#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillmere::renderer {

// A decoded picture on its way from a background load to its renderer, which makes it a texture at the start
// of its next prepare (posters, favicons).
struct PendingTextureUpload {
  std::string key;                   // the address it was loaded from, exactly as requested
  std::vector<std::uint8_t> pixels;  // 8-bit RGBA, straight alpha, rows top to bottom, 4 × width × height bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const PendingTextureUpload&, const PendingTextureUpload&) = default;
};

}  // namespace quillmere::renderer
