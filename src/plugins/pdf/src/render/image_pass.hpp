#pragma once

// The image pass of PDF pages: every rectangular, textured part of a page (the white page, embedded
// images, grey placeholders) is one quad whose corners the vertex shader makes from the vertex index. A
// quad has its own 64-byte uniform "pdf-image-uniform" and bind group "pdf-image-bind-group"; textures are
// premultiplied with a full chain of CPU 2 × 2 box mips, so minified pages sample smoothly.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "document/model.hpp"
#include "quillmere/gpu/device.hpp"
#include "render/vector_geometry.hpp"

namespace quillmere::plugins::pdf {

// group 1, binding 0 of "pdf-image-shader" (std140 gives the same offsets).
struct ImageUniform {
  std::array<float, 2> affine_ab{};  // 0: world image of the local x axis
  std::array<float, 2> affine_cd{};  // 8: world image of the local y axis
  std::array<float, 2> affine_t{};   // 16
  std::array<float, 2> quad_size{};  // 24: width and height in local space
  std::array<float, 2> clip_o{};     // 32: clip parallelogram origin, world units
  std::array<float, 2> clip_e1{};    // 40
  std::array<float, 2> clip_e2{};    // 48
  float clip_on = 0;                 // 56: 1 when the clip applies
  float aa_edges = 0;                // 60: 1 for screen-space edge anti-aliasing
};
static_assert(sizeof(ImageUniform) == 64 && std::is_standard_layout_v<ImageUniform>);
static_assert(offsetof(ImageUniform, clip_on) == 56 && offsetof(ImageUniform, aa_edges) == 60);

// A clip in world units: origin and two edges.
struct ClipParallelogram {
  std::array<float, 2> origin{};
  std::array<float, 2> edge1{};
  std::array<float, 2> edge2{};
};

struct ImageQuad {
  std::shared_ptr<gpu::Buffer> uniform;  // "pdf-image-uniform", 64 bytes
  Affine2x3 affine{1, 0, 0, 1, 0, 0};    // local space to page units
  std::array<float, 2> quad_size{};
  std::shared_ptr<gpu::BindGroup> bind_group;  // "pdf-image-bind-group": uniform, texture view, sampler
  float edge_aa = 0;                           // 1 for placeholders (and other flat grey quads)
  std::optional<ClipQuad> clip;                // page units
  std::optional<std::array<float, 4>> clip_bounds;  // min x, min y, max x, max y of the placed clip, world units
};

// One level of a texture: premultiplied RGBA8, rows top to bottom.
struct RgbaLevel {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  friend bool operator==(const RgbaLevel&, const RgbaLevel&) = default;
};

// ⌊log2(max(w, h))⌋ + 1, sides of 0 counting as 1.
std::uint32_t image_level_count(std::uint32_t width, std::uint32_t height);
// The next level: each side max(1, side / 2), each texel the truncated mean of a 2 × 2 block, indices
// clamped to the last column and row (an odd side's last column or row does not reach the next level; a
// side of 1 averages with itself).
RgbaLevel halve_level(const RgbaLevel& level);
// Whether the bytes cover the max(w, 1) × max(h, 1) texels the texture reads (fewer would be read past
// their end).
bool image_texture_levels_fit(const DecodedImage& image);
// Every level of an image's texture, level 0 first: premultiplied (⌊c × a / 255⌋), a side of 0 made 1,
// halved first until both sides are within `max_side`. None when the bytes do not cover the image.
std::optional<std::vector<RgbaLevel>> image_texture_levels(const DecodedImage& image, std::uint32_t max_side);

// The uniform of a placed quad: `world` is page affine ∘ the quad's affine.
ImageUniform image_uniform(const ImageQuad& quad, const Affine2x3& world, const std::optional<ClipParallelogram>& clip);

// The clip corners mapped by the page affine: origin corner 0, edges to corners 1 and 3; `bounds` receives
// the world bounding box of the four corners.
ClipParallelogram placed_clip(const ClipQuad& clip, const Affine2x3& page_affine, std::array<float, 4>& bounds);

// The colours of the solid quads, straight RGBA8.
inline constexpr std::array<std::uint8_t, 4> page_background_rgba{255, 255, 255, 255};
inline constexpr std::array<std::uint8_t, 4> image_placeholder_rgba{184, 189, 199, 209};
inline constexpr std::array<std::uint8_t, 4> skeleton_bar_rgba{122, 128, 140, 158};

class ImagePass {
 public:
  // `camera_layout` is group 0 of the pipeline. Makes the pipeline, its sampler and the 1 × 1 textures of
  // the page background, the image placeholders and the skeleton bars.
  static gpu::Result<ImagePass> create(gpu::Device& device, gpu::Queue& queue, gpu::TextureFormat color_format,
                                       std::uint32_t sample_count, std::shared_ptr<gpu::BindGroupLayout> camera_layout);

  const std::shared_ptr<gpu::RenderPipeline>& pipeline() const { return pipeline_; }
  const std::shared_ptr<gpu::BindGroupLayout>& bind_group_layout() const { return bind_group_layout_; }
  const std::shared_ptr<gpu::Sampler>& sampler() const { return sampler_; }
  const std::shared_ptr<gpu::TextureView>& background_view() const { return background_view_; }
  const std::shared_ptr<gpu::TextureView>& placeholder_view() const { return placeholder_view_; }
  const std::shared_ptr<gpu::TextureView>& skeleton_view() const { return skeleton_view_; }

  // "pdf-image-texture": every level of `image_texture_levels`; a texture too large for the device is
  // halved until it fits. An error when the bytes do not cover the image.
  static gpu::Result<std::shared_ptr<gpu::TextureView>> create_image_texture(gpu::Device& device, gpu::Queue& queue,
                                                                            const DecodedImage& pixels);
  // A quad whose uniform holds its page-space affine and size and no clip nor edge anti-aliasing, until it
  // is placed.
  gpu::Result<ImageQuad> create_image_quad(gpu::Device& device, std::shared_ptr<gpu::TextureView> view,
                                           const Affine2x3& affine, std::array<float, 2> quad_size,
                                           std::optional<ClipQuad> clip) const;
  void draw_image_quad(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera,
                       const ImageQuad& quad) const;

 private:
  std::shared_ptr<gpu::BindGroupLayout> bind_group_layout_;
  std::shared_ptr<gpu::RenderPipeline> pipeline_;
  std::shared_ptr<gpu::Sampler> sampler_;
  std::shared_ptr<gpu::TextureView> background_view_;
  std::shared_ptr<gpu::TextureView> placeholder_view_;
  std::shared_ptr<gpu::TextureView> skeleton_view_;
};

// Writes all 64 bytes of the quad's uniform.
gpu::Result<void> write_image_uniform(gpu::Queue& queue, const ImageQuad& quad, const Affine2x3& world,
                                      const std::optional<ClipParallelogram>& clip);

}  // namespace quillmere::plugins::pdf
