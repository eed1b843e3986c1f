/*
 * Draws textured quads for page images, plain backgrounds and placeholders. Decoded pixels are
 * premultiplied, shrunk to the device limit, expanded into a full mip chain and uploaded as one
 * texture. Each quad pairs such a texture with a uniform buffer of its own, holding placement,
 * size, clip and edge settings. The pass is created once, quads are made from it, and a quad's
 * uniform can be rewritten before drawing without rebuilding its bind group.
 */
#include "render/image_pass.hpp"

#include <algorithm>
#include <bit>

#include "render/page_shaders.hpp"
#include "render/pass_states.hpp"

namespace quillmere::plugins::pdf {

namespace {

constexpr auto vertex_and_fragment = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;

// The binding numbers 0, 1 and 2 must match those that create_image_quad fills. The uniform is
// visible to both stages, the texture and sampler to the fragment stage alone.
gpu::BindGroupLayoutDescriptor image_layout_descriptor() {
  gpu::BindGroupLayoutEntry uniform;
  uniform.binding = 0;
  uniform.visibility = vertex_and_fragment;
  uniform.type = gpu::BindingType::uniform_buffer;
  gpu::BindGroupLayoutEntry texture;
  texture.binding = 1;
  texture.visibility = gpu::ShaderStage::fragment;
  texture.type = gpu::BindingType::texture;
  texture.sample_type = gpu::TextureSampleType::float_filterable;
  texture.view_dimension = gpu::TextureViewDimension::d2;
  texture.multisampled = false;
  gpu::BindGroupLayoutEntry sampler;
  sampler.binding = 2;
  sampler.visibility = gpu::ShaderStage::fragment;
  sampler.type = gpu::BindingType::sampler;
  sampler.sampler_type = gpu::SamplerBindingType::filtering;
  return {"pdf-image-bind-group-layout", {uniform, texture, sampler}};
}

gpu::SamplerDescriptor image_sampler_descriptor() {
  gpu::SamplerDescriptor descriptor;
  descriptor.label = "pdf-image-sampler";
  descriptor.mag_filter = gpu::FilterMode::linear;
  descriptor.min_filter = gpu::FilterMode::linear;
  descriptor.mipmap_filter = gpu::FilterMode::linear;
  descriptor.lod_min_clamp = 0.0f;
  // image_level_count yields at most 32 levels, numbered 0 to 31, so this limit hides none of
  // them.
  descriptor.lod_max_clamp = 32.0f;
  descriptor.max_anisotropy = 1;
  return descriptor;
}

// Reads four bytes for every pixel without checking, so the caller must have passed
// image_texture_levels_fit first. A side of 0 is treated as 1.
RgbaLevel premultiplied_level(const DecodedImage& image) {
  RgbaLevel level;
  level.width = std::max(image.width, 1u);
  level.height = std::max(image.height, 1u);
  const std::size_t bytes = std::size_t{level.width} * level.height * 4;
  level.pixels.resize(bytes);
  const std::uint8_t* from = image.pixels.data();
  std::uint8_t* to = level.pixels.data();
  for (std::size_t at = 0; at < bytes; at += 4) {
    const unsigned alpha = from[at + 3];
    // Integer division rounds down: a colour of 200 with alpha 128 becomes 25600 / 255 = 100.
    // Alpha 255 leaves the colour unchanged and alpha 0 clears it.
    to[at] = static_cast<std::uint8_t>(from[at] * alpha / 255u);
    to[at + 1] = static_cast<std::uint8_t>(from[at + 1] * alpha / 255u);
    to[at + 2] = static_cast<std::uint8_t>(from[at + 2] * alpha / 255u);
    to[at + 3] = static_cast<std::uint8_t>(alpha);
  }
  return level;
}

// The matrix is stored by columns: the first two values scale and skew x, the next two y, and the
// last two are the translation.
std::array<float, 2> clip_corner_mapped(const Affine2x3& m, Point2f p) {
  return {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
}

}  // namespace

std::uint32_t image_level_count(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t side = std::max({width, height, 1u});
  // The bit width of the longer side equals the number of halvings down to 1, plus the base. For
  // 300 by 200 it is 9: 300, 150, 75, 37, 18, 9, 4, 2, 1.
  return static_cast<std::uint32_t>(std::bit_width(side));
}

// Averages blocks of two by two texels into the next smaller level. Both sides of the input must
// be at least 1, or the last index would wrap around. An odd side rounds down, so a width of 5
// gives 2 and the fifth column is left out.
RgbaLevel halve_level(const RgbaLevel& level) {
  RgbaLevel next;
  next.width = std::max(1u, level.width / 2);
  next.height = std::max(1u, level.height / 2);
  next.pixels.resize(std::size_t{next.width} * next.height * 4);
  const std::uint32_t last_x = level.width - 1;
  const std::uint32_t last_y = level.height - 1;
  const auto texel = [&level](std::uint32_t x, std::uint32_t y) {
    return level.pixels.data() + (std::size_t{y} * level.width + x) * 4;
  };
  std::uint8_t* out = next.pixels.data();
  for (std::uint32_t y = 0; y < next.height; ++y) {
    // The clamp takes effect when a side is 1: both samples then fall on the same row, and the
    // average runs over the other direction alone.
    const std::uint32_t y0 = std::min(2 * y, last_y);
    const std::uint32_t y1 = std::min(2 * y + 1, last_y);
    for (std::uint32_t x = 0; x < next.width; ++x) {
      const std::uint32_t x0 = std::min(2 * x, last_x);
      const std::uint32_t x1 = std::min(2 * x + 1, last_x);
      const std::uint8_t* a = texel(x0, y0);
      const std::uint8_t* b = texel(x1, y0);
      const std::uint8_t* c = texel(x0, y1);
      const std::uint8_t* d = texel(x1, y1);
      for (int channel = 0; channel < 4; ++channel) {
        *out++ = static_cast<std::uint8_t>((unsigned{a[channel]} + b[channel] + c[channel] + d[channel]) >> 2);
      }
    }
  }
  return next;
}

bool image_texture_levels_fit(const DecodedImage& image) {
  // Surplus bytes are accepted and ignored; too few would make the premultiplying loop read past
  // the end.
  return image.pixels.size() >= std::size_t{std::max(image.width, 1u)} * std::max(image.height, 1u) * 4;
}

std::optional<std::vector<RgbaLevel>> image_texture_levels(const DecodedImage& image, std::uint32_t max_side) {
  if (!image_texture_levels_fit(image)) return std::nullopt;
  // Colours are premultiplied before any halving, so that the hidden colour of transparent texels
  // does not bleed into the averages along edges.
  RgbaLevel base = premultiplied_level(image);
  // Halving stops at 1, so a limit of 0 would loop forever. With a limit of 2048, an image of 5000
  // by 100 shrinks to 2500 by 50, then to 1250 by 25, which gives 11 levels.
  max_side = std::max(max_side, 1u);
  while (base.width > max_side || base.height > max_side) base = halve_level(base);
  const std::uint32_t count = image_level_count(base.width, base.height);
  std::vector<RgbaLevel> levels;
  levels.reserve(count);
  levels.push_back(std::move(base));
  while (levels.size() < count) levels.push_back(halve_level(levels.back()));
  return levels;
}

ImageUniform image_uniform(const ImageQuad& quad, const Affine2x3& world, const std::optional<ClipParallelogram>& clip) {
  ImageUniform uniform;
  uniform.affine_ab = {world[0], world[1]};
  uniform.affine_cd = {world[2], world[3]};
  uniform.affine_t = {world[4], world[5]};
  uniform.quad_size = quad.quad_size;
  // Without a clip the clip fields keep the defaults of ImageUniform. The clip must already be in
  // the same space as the world affine's result.
  if (clip) {
    uniform.clip_o = clip->origin;
    uniform.clip_e1 = clip->edge1;
    uniform.clip_e2 = clip->edge2;
    uniform.clip_on = 1.0f;
  }
  uniform.aa_edges = quad.edge_aa;
  return uniform;
}

// Builds every shared GPU object before filling in the pass, so a failure at any step returns its
// error and no half-made pass.
gpu::Result<ImagePass> ImagePass::create(gpu::Device& device, gpu::Queue& queue, gpu::TextureFormat color_format,
                                         std::uint32_t sample_count,
                                         std::shared_ptr<gpu::BindGroupLayout> camera_layout) {
  if (!camera_layout) return gpu::gpu_error("pdf-image-pipeline needs the camera bind group layout");
  auto layout = device.create_bind_group_layout(image_layout_descriptor());
  if (!layout) return std::unexpected(layout.error());
  // The order sets the group numbers: the camera is group 0 and the image group 1, as
  // draw_image_quad binds them.
  auto pipeline_layout =
      device.create_pipeline_layout({"pdf-image-pipeline-layout", {std::move(camera_layout), *layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  auto module = device.create_shader_module(pdf_image_shader_descriptor());
  if (!module) return std::unexpected(module.error());

  auto pipeline = device.create_render_pipeline(
      page_pipeline_descriptor("pdf-image-pipeline", *pipeline_layout, *module, {}, color_format, sample_count));
  if (!pipeline) return std::unexpected(pipeline.error());
  auto sampler = device.create_sampler(image_sampler_descriptor());
  if (!sampler) return std::unexpected(sampler.error());

  // Plain colours are textures of a single pixel, so backgrounds and placeholders can go through
  // the same pipeline and quads as real images.
  const auto solid = [&device, &queue](std::array<std::uint8_t, 4> rgba) {
    return create_image_texture(device, queue, DecodedImage{{rgba.begin(), rgba.end()}, 1, 1});
  };
  auto background = solid(page_background_rgba);
  if (!background) return std::unexpected(background.error());
  auto placeholder = solid(image_placeholder_rgba);
  if (!placeholder) return std::unexpected(placeholder.error());
  auto skeleton = solid(skeleton_bar_rgba);
  if (!skeleton) return std::unexpected(skeleton.error());

  ImagePass pass;
  pass.bind_group_layout_ = std::move(*layout);
  pass.pipeline_ = std::move(*pipeline);
  pass.sampler_ = std::move(*sampler);
  pass.background_view_ = std::move(*background);
  pass.placeholder_view_ = std::move(*placeholder);
  pass.skeleton_view_ = std::move(*skeleton);
  return pass;
}

gpu::Result<std::shared_ptr<gpu::TextureView>> ImagePass::create_image_texture(gpu::Device& device, gpu::Queue& queue,
                                                                              const DecodedImage& pixels) {
  auto levels = image_texture_levels(pixels, device.max_texture_dimension_2d());
  // The one reason for missing levels is a pixel buffer shorter than width times height times 4.
  if (!levels) return gpu::gpu_error("image bytes do not cover its pixels");
  const RgbaLevel& base = levels->front();
  auto texture = device.create_texture({"pdf-image-texture",
                                        {base.width, base.height, 1},
                                        static_cast<std::uint32_t>(levels->size()),
                                        1,
                                        gpu::TextureDimension::d2,
                                        gpu::TextureFormat::rgba8unorm,
                                        gpu::TextureUsage::copy_dst | gpu::TextureUsage::texture_binding});
  if (!texture) return std::unexpected(texture.error());
  for (std::uint32_t level = 0; level < levels->size(); ++level) {
    const RgbaLevel& data = (*levels)[level];
    // Rows are tightly packed, four bytes per texel, so a level 37 wide has rows of 148 bytes.
    if (auto written = queue.write_texture({*texture, level, {}, gpu::TextureAspect::all},
                                           std::as_bytes(std::span(data.pixels)), {0, data.width * 4, data.height},
                                           {data.width, data.height, 1});
        !written) {
      return std::unexpected(written.error());
    }
  }
  return (*texture)->create_view();
}

gpu::Result<ImageQuad> ImagePass::create_image_quad(gpu::Device& device, std::shared_ptr<gpu::TextureView> view,
                                                    const Affine2x3& affine, std::array<float, 2> quad_size,
                                                    std::optional<ClipQuad> clip) const {
  ImageQuad quad;
  quad.affine = affine;
  quad.quad_size = quad_size;
  quad.clip = clip;
  // The first uniform is written without a clip even when the quad has one: the stored corners
  // must first be placed by placed_clip, and write_image_uniform then sends the result.
  const ImageUniform initial = image_uniform(quad, affine, std::nullopt);
  auto uniform = device.create_buffer_init("pdf-image-uniform", gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst,
                                           gpu::as_bytes_of(initial));
  if (!uniform) return std::unexpected(uniform.error());
  auto group = device.create_bind_group({"pdf-image-bind-group",
                                         bind_group_layout_,
                                         {{0, gpu::BufferBinding{*uniform, 0, std::nullopt}},
                                          {1, std::move(view)},
                                          {2, sampler_}}});
  if (!group) return std::unexpected(group.error());
  quad.uniform = std::move(*uniform);
  quad.bind_group = std::move(*group);
  return quad;
}

void ImagePass::draw_image_quad(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera,
                                const ImageQuad& quad) const {
  pass.set_pipeline(pipeline_);
  pass.set_bind_group(0, camera);
  pass.set_bind_group(1, quad.bind_group);
  // No vertex buffer is bound here; the shader has the vertex index and the quad's uniform to work
  // from.
  pass.draw(6, 1);
}

gpu::Result<void> write_image_uniform(gpu::Queue& queue, const ImageQuad& quad, const Affine2x3& world,
                                      const std::optional<ClipParallelogram>& clip) {
  const ImageUniform uniform = image_uniform(quad, world, clip);
  // Replaces the whole uniform, so passing no clip also switches off one set earlier. The copy_dst
  // usage given at creation is what permits this write.
  return queue.write_buffer(*quad.uniform, 0, gpu::as_bytes_of(uniform));
}

// The clip of an image as the page affine places it: corners 0, 1 and 3 span the parallelogram.
ClipParallelogram placed_clip(const ClipQuad& clip, const Affine2x3& page_affine, std::array<float, 4>& bounds) {
  std::array<std::array<float, 2>, 4> q;
  for (std::size_t i = 0; i < 4; ++i) q[i] = clip_corner_mapped(page_affine, clip.corners[i]);
  // Bounds are ordered as least x, least y, greatest x, greatest y, and start from corner 0 so
  // that no artificial extremes are needed.
  bounds = {q[0][0], q[0][1], q[0][0], q[0][1]};
  for (const auto& p : q) {
    bounds = {std::min(bounds[0], p[0]), std::min(bounds[1], p[1]), std::max(bounds[2], p[0]), std::max(bounds[3], p[1])};
  }
  // Corners (0,0), (10,0), (10,5), (0,5) scaled by 2 and moved by (3,4) give origin (3,4), edges
  // (20,0) and (0,10), and bounds 3, 4, 23, 14. Corner 2 counts towards the bounds but not the
  // edges.
  return {q[0], {q[1][0] - q[0][0], q[1][1] - q[0][1]}, {q[3][0] - q[0][0], q[3][1] - q[0][1]}};
}

}  // namespace quillmere::plugins::pdf
