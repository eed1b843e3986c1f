/*
 * Converts between screen pixels and world units, and packs a camera into the uniform record
 * shaders read. A camera is a centre, a zoom in pixels per world unit and a viewport size.
 * from_camera builds the projection, inverts it and adds the plain values; to_bytes then lays the
 * record out in little-endian order. The conversions divide by zoom or by the view size, so both
 * must be nonzero.
 */
#include "quillmere/renderer/runtime/camera.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace quillmere::renderer {

// Measures from the viewport's middle, where the camera centre sits. With width 800, zoom 2 and
// centre x 100, screen x 600 gives 200 / 2 + 100 = 200.
Point2 Camera::screen_to_world(float screen_x, float screen_y) const {
  return {(screen_x - width * 0.5f) / zoom + x, (screen_y - 0.5f * height) / zoom + y};
}

// Inverse of screen_to_world: with the same numbers, world x 200 gives 400 + 100 * 2 = 600.
Point2 Camera::world_to_screen(float world_x, float world_y) const {
  return {width / 2.0f + (world_x - x) * zoom, height / 2.0f + (world_y - y) * zoom};
}

core::Rect Camera::visible_world_rect() const {
  // Half of the width in world units: 800 pixels at zoom 2 show 400 units, so 200 lie on each side
  // of the centre.
  const float half_width = width / (zoom + zoom);
  const float half_height = height / (zoom + zoom);
  return {x - half_width, y - half_height, x + half_width, y + half_height};
}

namespace {

// Right-handed orthographic projection of the view rectangle, near plane -1 and far plane 1 onto depth
// 0..1. The top edge has the smaller world y and lands at clip y = +1.
std::array<float, 16> orthographic_view_projection(const Camera& camera) {
  const float half_width = camera.width / (camera.zoom + camera.zoom);
  const float half_height = camera.height / (camera.zoom + camera.zoom);
  const float left = camera.x - half_width;
  const float right = camera.x + half_width;
  const float top = camera.y - half_height;
  const float bottom = camera.y + half_height;
  const float inverse_width = 1.0f / (right - left);
  // Top is smaller than bottom, so this is negative, and that sign turns the downward world y into
  // upward clip y.
  const float inverse_height = 1.0f / (top - bottom);
  constexpr float near_plane = -1.0f;
  constexpr float far_plane = 1.0f;
  const float depth_scale = 1.0f / (near_plane - far_plane);
  // Stored column by column, with the translation in the last four values. For a view from -100 to
  // 300 the x scale is 1/200 and the offset -0.5, so 300 lands at 1.5 - 0.5 = 1. Depth is 0.5 -
  // 0.5 * z, which takes z = 1 to 0 and z = -1 to 1.
  return {
      inverse_width + inverse_width, 0.0f, 0.0f, 0.0f,
      0.0f, inverse_height + inverse_height, 0.0f, 0.0f,
      0.0f, 0.0f, depth_scale, 0.0f,
      -(right + left) * inverse_width, -(top + bottom) * inverse_height, depth_scale * near_plane, 1.0f,
  };
}

}  // namespace

// Fills inv with the transposed cofactors, then divides them by the determinant. The result holds
// for row or column storage alike, because the inverse of a transpose is the transpose of the
// inverse.
std::array<float, 16> invert_matrix(const std::array<float, 16>& m) {
  std::array<float, 16> inv{};
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

  // Reuses four cofactors already computed, expanding along the first four entries of m.
  const float determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // A singular matrix yields all zeros instead of a division by zero. Only an exact zero takes
  // this path.
  if (determinant == 0.0f) return {};
  const float inverse_determinant = 1.0f / determinant;
  for (float& value : inv) value *= inverse_determinant;
  return inv;
}

CameraUniform CameraUniform::from_camera(const Camera& camera) {
  CameraUniform uniform;
  uniform.view_proj = orthographic_view_projection(camera);
  // Inverted from the stored matrix itself, so the pair stays consistent when the projection
  // changes.
  uniform.inv_view_proj = invert_matrix(uniform.view_proj);
  uniform.position = {camera.x, camera.y};
  uniform.zoom = camera.zoom;
  uniform.viewport_size = {camera.width, camera.height};
  return uniform;
}

std::array<std::byte, CameraUniform::byte_size> CameraUniform::to_bytes() const {
  std::array<std::byte, byte_size> bytes{};
  if constexpr (std::endian::native == std::endian::little) {
    // The record has no padding of its own and its padding fields are zero: its memory is the layout.
    CameraUniform copy = *this;
    // Clearing the padding in a copy makes the bytes depend on the camera values alone and match
    // the zeros written by the other branch.
    copy._padding1 = 0.0f;
    copy._padding2 = {};
    std::memcpy(bytes.data(), &copy, byte_size);
    return bytes;
  }
  // The writes below must keep the record's field order, padding included: 16 + 16 + 2 + 1 + 1 + 2
  // + 2 floats make 160 bytes. The offset is not checked against byte_size.
  std::size_t offset = 0;
  const auto put = [&](float value) {
    const auto word = std::bit_cast<std::uint32_t>(value);
    // Lowest byte first: 1.0f is 0x3f800000 and becomes 00 00 80 3f.
    for (int shift = 0; shift < 32; shift += 8) bytes[offset++] = static_cast<std::byte>((word >> shift) & 0xffu);
  };
  for (float value : view_proj) put(value);
  for (float value : inv_view_proj) put(value);
  for (float value : position) put(value);
  put(zoom);
  put(0.0f);
  for (float value : viewport_size) put(value);
  put(0.0f);
  put(0.0f);
  return bytes;
}

}  // namespace quillmere::renderer
