#include <epoxy/gl.h>

#include <array>

#include <gtest/gtest.h>

#include "support/gpu_context.hpp"

namespace quillmere::gpu {
namespace {

class GlBlit : public kavelo::test::GlDeviceTest {};

// A window framebuffer has its origin at the bottom-left: after the copy its bottom row (GL row 0) must
// hold the bottom of the offscreen picture.
TEST_F(GlBlit, CopyIntoAFramebufferFlipsOnce) {
  auto picture = device().create_texture({"picture", {4, 4, 1}, 1, 1, TextureDimension::d2, TextureFormat::rgba8unorm,
                                          TextureUsage::copy_dst | TextureUsage::render_attachment |
                                              TextureUsage::copy_src});
  ASSERT_TRUE(picture);
  std::array<std::uint8_t, 64> texels{};
  for (int x = 0; x < 4; ++x) {
    texels[static_cast<std::size_t>(x * 4 + 0)] = 255;   // top row red
    texels[static_cast<std::size_t>(48 + x * 4 + 2)] = 255;  // bottom row blue
  }
  for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = 255;
  ASSERT_TRUE(device().queue()->write_texture({*picture, 0, {}, TextureAspect::all}, std::as_bytes(std::span(texels)),
                                              {0, 16, 4}, {4, 4, 1}));

  GLuint window_texture = 0;
  GLuint window = 0;
  glGenTextures(1, &window_texture);
  glBindTexture(GL_TEXTURE_2D, window_texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &window);
  glBindFramebuffer(GL_FRAMEBUFFER, window);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, window_texture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  auto blitted = gl::blit_to_framebuffer(**picture, window, 4, 4);
  ASSERT_TRUE(blitted) << blitted.error().message;

  std::array<std::uint8_t, 64> window_pixels{};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, window);
  glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, window_pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &window);
  glDeleteTextures(1, &window_texture);
  EXPECT_EQ(0, window_pixels[0]);     // GL row 0 (bottom): blue
  EXPECT_EQ(255, window_pixels[2]);
  EXPECT_EQ(255, window_pixels[48]);  // GL row 3 (top): red
  EXPECT_EQ(0, window_pixels[50]);
}

}  // namespace
}  // namespace quillmere::gpu
