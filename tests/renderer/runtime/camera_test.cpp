/*
 * Checks the camera arithmetic against hand-worked numbers: the matrices and bytes built from a
 * Camera, the inverse, the screen and world conversions and the visible rectangle.
 * CameraUniform::from_camera builds the matrices and to_bytes packs them, so the first tests
 * compare bytes while later ones push points through the matrices with transform. A Camera is
 * written as width, height, centre x, centre y and zoom. World y grows downwards and clip y
 * upwards, which is why the y scale is negative.
 */
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/camera_view.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace quillmere::renderer {
namespace {

// Column-major product of a matrix with (x, y, z, 1).
std::array<float, 4> transform(const std::array<float, 16>& m, float x, float y, float z) {
  // There is no division by w, so x, y and z are final only for matrices whose bottom row is 0, 0,
  // 0, 1, as both camera matrices have here.
  std::array<float, 4> out{};
  for (int row = 0; row < 4; ++row) out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
  return out;
}

// Shifting puts the least significant byte first whatever the host's byte order: 1.0f is
// 0x3F800000 and becomes 00 00 80 3F.
std::vector<std::byte> little_endian_bytes(const std::vector<float>& values) {
  std::vector<std::byte> bytes;
  for (float value : values) {
    const auto word = std::bit_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::byte>((word >> shift) & 0xffu));
  }
  return bytes;
}

TEST(CameraUniform, BytesOfTheDefaultCameraMatchTheLayout) {
  const Camera camera{800, 600, 0, 0, 1};
  const auto bytes = CameraUniform::from_camera(camera).to_bytes();

  // The reciprocal is taken first and then doubled; the result is compared with memcmp, so an
  // expression that rounds differently could fail in the last bit.
  const float sx = 1.0f / 800.0f * 2.0f;
  const float sy = 1.0f / -600.0f * 2.0f;
  std::vector<float> expected = {
      // The translation is -(right + left) / (right - left): a negated zero, whose sign bit shows in x.
      sx, 0, 0, 0,  0, sy, 0, 0,  0, 0, -0.5f, 0,  -0.0f, 0, 0.5f, 1,    // view_proj
      400, 0, 0, 0,  0, -300, 0, 0,  0, 0, -2, 0,  0, 0, 1, 1,           // inv_view_proj
      0, 0, 1, 0, 800, 600, 0, 0,                                         // position, zoom, pads, size
  };
  const auto expected_bytes = little_endian_bytes(expected);
  ASSERT_EQ(expected_bytes.size(), bytes.size());
  // The view matrix must match bit for bit; the inverse only up to rounding of the cofactors.
  EXPECT_EQ(0, std::memcmp(bytes.data(), expected_bytes.data(), 64));
  // Bytes 128 to 159 follow the two 64-byte matrices and hold plain copies of the camera's values,
  // so they too can be compared exactly.
  EXPECT_EQ(0, std::memcmp(bytes.data() + 128, expected_bytes.data() + 128, 32));
  const auto uniform = CameraUniform::from_camera(camera);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(expected[16 + i], uniform.inv_view_proj[i], 1e-3f) << i;
  EXPECT_FLOAT_EQ(0.0025f, uniform.view_proj[0]);
  EXPECT_FLOAT_EQ(-1.0f / 300.0f, uniform.view_proj[5]);
}

TEST(CameraUniform, PaddingBytesAreZero) {
  for (const Camera camera : {Camera{800, 600, 0, 0, 1}, Camera{1000, 500, 100, 50, 2},
                              Camera{1, 1, -1e6f, 3e5f, 0.02f}}) {
    const auto bytes = CameraUniform::from_camera(camera).to_bytes();
    // Bytes 140 to 143 lie between zoom and size, and 152 to 159 follow the size.
    for (std::size_t i = 140; i < 144; ++i) EXPECT_EQ(std::byte{0}, bytes[i]) << i;
    for (std::size_t i = 152; i < 160; ++i) EXPECT_EQ(std::byte{0}, bytes[i]) << i;
  }
}

TEST(CameraUniform, ViewCornersLandOnClipCorners) {
  const Camera camera{800, 600, 0, 0, 1};
  const auto uniform = CameraUniform::from_camera(camera);
  // 400 * 0.0025 gives 1 and 300 * (-1/300) gives -1, so the bottom right of the view lands at the
  // bottom right of clip space.
  const auto bottom_right = transform(uniform.view_proj, 400, 300, 0);
  EXPECT_FLOAT_EQ(1.0f, bottom_right[0]);
  EXPECT_FLOAT_EQ(-1.0f, bottom_right[1]);
  EXPECT_FLOAT_EQ(0.5f, bottom_right[2]);
  const auto top_left = transform(uniform.view_proj, -400, -300, 0);
  EXPECT_FLOAT_EQ(-1.0f, top_left[0]);
  EXPECT_FLOAT_EQ(1.0f, top_left[1]);
}

TEST(CameraUniform, InverseUndoesTheProjection) {
  const Camera camera{1000, 500, 100, 50, 2};
  const auto uniform = CameraUniform::from_camera(camera);
  EXPECT_NEAR(250.0f, uniform.inv_view_proj[0], 1e-3f);   // w / 2z
  EXPECT_NEAR(-125.0f, uniform.inv_view_proj[5], 1e-3f);  // -h / 2z
  EXPECT_NEAR(-2.0f, uniform.inv_view_proj[10], 1e-5f);
  EXPECT_NEAR(100.0f, uniform.inv_view_proj[12], 1e-3f);
  EXPECT_NEAR(50.0f, uniform.inv_view_proj[13], 1e-3f);
  // x becomes (130 - 100) / 250 = 0.12 and y (20 - 50) / -125 = 0.24; z goes from 0 to 0.5 and
  // must come back through the inverse as well.
  const auto clip = transform(uniform.view_proj, 130, 20, 0);
  const auto world = transform(uniform.inv_view_proj, clip[0], clip[1], clip[2]);
  EXPECT_NEAR(130.0f, world[0], 1e-3f);
  EXPECT_NEAR(20.0f, world[1], 1e-3f);
}

TEST(Camera, ScreenToWorldAndBack) {
  const Camera camera{1000, 500, 100, 50, 2};
  struct Case {
    const char* name;
    Point2 screen;
    Point2 world;
  };
  // World is centre + (screen - half the viewport) / zoom: for top_left, 100 + (0 - 500) / 2 =
  // -150 and 50 + (0 - 250) / 2 = -75. These values are exact in float, so plain equality holds.
  const Case cases[] = {
      {"centre", {500, 250}, {100, 50}},
      {"top_left", {0, 0}, {-150, -75}},
      {"bottom_right", {1000, 500}, {350, 175}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.world, camera.screen_to_world(c.screen.x, c.screen.y)) << c.name;
    EXPECT_EQ(c.screen, camera.world_to_screen(c.world.x, c.world.y)) << c.name;
  }
}

TEST(Camera, SingularMatrixInvertsToZero) {
  // A matrix with no inverse gives sixteen zeros, not infinities or NaNs from dividing by a zero
  // determinant.
  EXPECT_EQ((std::array<float, 16>{}), invert_matrix(std::array<float, 16>{}));
}

TEST(CameraView, VisibleRectIsTheCentreAndHalfTheViewportOverTheZoom) {
  // Half extents are 800 / 2 / 2 = 200 and 600 / 2 / 2 = 150, so the rectangle runs from (-100,
  // -100) to (300, 200).
  const Camera camera{800.0f, 600.0f, 100.0f, 50.0f, 2.0f};
  EXPECT_EQ(camera.visible_world_rect(), (core::Rect{-100.0f, -100.0f, 300.0f, 200.0f}));
  EXPECT_EQ(visible_world_rect(camera), camera.visible_world_rect());
  // Its corners are the view's corners.
  const Point2 top_left = camera.world_to_screen(-100.0f, -100.0f);
  EXPECT_EQ(top_left, (Point2{0.0f, 0.0f}));
}

}  // namespace
}  // namespace quillmere::renderer
