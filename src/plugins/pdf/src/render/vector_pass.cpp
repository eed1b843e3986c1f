/*
 * Turns one page's glyph geometry into GPU textures and draws its glyphs as instanced quads.
 * create makes the pipeline and the group 1 layout once; build_page uploads a page's data and ties
 * it together in a bind group of that layout; write_instances then fills the page's instance
 * buffer, and draw binds it all and issues one call. The calls are needed in that order.
 * Everything that belongs to a page lives in its VectorPageGpu, so one pass can serve many pages
 * and its own members stay unchanged after create.
 */
#include "render/vector_pass.hpp"

#include "quillmere/renderer/runtime/data_texture.hpp"
#include "render/pass_states.hpp"
#include "render/vector_grid.hpp"
#include "render/vector_shader.hpp"

namespace quillmere::plugins::pdf {

namespace {

gpu::BindGroupLayoutEntry texture_entry(std::uint32_t binding, gpu::ShaderStage visibility,
                                        gpu::TextureSampleType sample_type) {
  gpu::BindGroupLayoutEntry entry;
  entry.binding = binding;
  entry.visibility = visibility;
  entry.type = gpu::BindingType::texture;
  entry.sample_type = sample_type;
  return entry;
}

// The binding numbers must agree with the bind group in build_page and with the names bound in
// pdf_vector_shader_descriptor. Each sample type has to fit its texture's format: sint for
// rgba32sint, unfilterable float for rg32float, uint for rgba32uint and rgba16uint. Only the glyph
// records are visible to the vertex stage as well.
gpu::BindGroupLayoutDescriptor vector_layout_descriptor() {
  using gpu::ShaderStage;
  using gpu::TextureSampleType;
  gpu::BindGroupLayoutEntry uniforms;
  uniforms.binding = 0;
  uniforms.visibility = ShaderStage::fragment;
  uniforms.type = gpu::BindingType::uniform_buffer;
  return {"pdf-vector-bgl",
          {uniforms, texture_entry(1, ShaderStage::vertex | ShaderStage::fragment, TextureSampleType::sint),
           texture_entry(2, ShaderStage::fragment, TextureSampleType::float_unfilterable),
           texture_entry(3, ShaderStage::fragment, TextureSampleType::uint),
           texture_entry(4, ShaderStage::fragment, TextureSampleType::uint)}};
}

// Stride and offsets come from the struct itself, so reordering GlyphInstance's fields keeps this
// correct, but changing a field's type needs a new format here. The buffer advances once per
// instance, so all six vertices of a quad read the same record.
gpu::VertexBufferLayout instance_layout() {
  return {sizeof(GlyphInstance),
          gpu::VertexStepMode::instance,
          {{gpu::VertexFormat::float32x2, offsetof(GlyphInstance, affine_ab), 0},
           {gpu::VertexFormat::float32x2, offsetof(GlyphInstance, affine_cd), 1},
           {gpu::VertexFormat::float32x2, offsetof(GlyphInstance, affine_t), 2},
           {gpu::VertexFormat::uint32, offsetof(GlyphInstance, glyph_index), 3},
           {gpu::VertexFormat::float32x4, offsetof(GlyphInstance, color), 4}}};
}

// Keeps device failures apart from Kind::too_large, which build_page reports when the geometry
// cannot be built.
std::unexpected<VectorPageError> gpu_failure(const gpu::GpuError& error) {
  return std::unexpected(VectorPageError{VectorPageError::Kind::gpu, error.message});
}

// The capacity counts instances, not bytes, and is widened first so that the product is taken in
// 64 bits. copy_dst is there for the queue writes in write_instances.
gpu::Result<std::shared_ptr<gpu::Buffer>> instance_buffer(gpu::Device& device, std::uint32_t capacity) {
  return device.create_buffer({"pdf-vector-instances", std::uint64_t{capacity} * sizeof(GlyphInstance),
                               gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
}

// Creates the atlas texture and fills its single mip level in one write. If either step fails the
// caller gets the error and no texture.
gpu::Result<std::shared_ptr<gpu::Texture>> grid_atlas(gpu::Device& device, gpu::Queue& queue,
                                                      const VectorGeometry& geometry) {
  auto texture = device.create_texture({"pdf-vector-gridtex",
                                        {geometry.atlas_width, geometry.atlas_height, 1},
                                        1,
                                        1,
                                        gpu::TextureDimension::d2,
                                        gpu::TextureFormat::rgba16uint,
                                        gpu::TextureUsage::copy_dst | gpu::TextureUsage::texture_binding});
  if (!texture) return texture;
  const auto bytes = std::as_bytes(std::span(geometry.atlas));
  // A texel is four 16-bit channels, hence 8 bytes, and rows follow each other without gaps: a
  // 1024-texel-wide atlas has rows of 8192 bytes.
  if (auto written = queue.write_texture({*texture, 0, {}, gpu::TextureAspect::all}, bytes,
                                         {0, geometry.atlas_width * 8, geometry.atlas_height},
                                         {geometry.atlas_width, geometry.atlas_height, 1});
      !written) {
    return std::unexpected(written.error());
  }
  return texture;
}

}  // namespace

gpu::Result<VectorPass> VectorPass::create(gpu::Device& device, gpu::TextureFormat color_format,
                                           std::uint32_t sample_count,
                                           std::shared_ptr<gpu::BindGroupLayout> camera_layout) {
  if (!camera_layout) return gpu::gpu_error("pdf-vector-pipeline needs the camera bind group layout");
  auto layout = device.create_bind_group_layout(vector_layout_descriptor());
  if (!layout) return std::unexpected(layout.error());
  // The position in this list is the group number: camera 0, glyph data 1. The set_bind_group
  // calls in draw rely on the same order.
  auto pipeline_layout = device.create_pipeline_layout({"pdf-vector-pl", {std::move(camera_layout), *layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  auto module = device.create_shader_module(pdf_vector_shader_descriptor());
  if (!module) return std::unexpected(module.error());

  // Glyph quads are mirrored in y: no face is culled.
  auto pipeline = device.create_render_pipeline(page_pipeline_descriptor(
      "pdf-vector-pipeline", *pipeline_layout, *module, {instance_layout()}, color_format, sample_count));
  if (!pipeline) return std::unexpected(pipeline.error());
  // The pass is filled only after every creation has succeeded, so a caller never receives one
  // without a pipeline or layout.
  VectorPass pass;
  pass.bind_group_layout_ = std::move(*layout);
  pass.pipeline_ = std::move(*pipeline);
  return pass;
}

std::expected<VectorPageGpu, VectorPageError> VectorPass::build_page(gpu::Device& device, gpu::Queue& queue,
                                                                     const PageDocument& document,
                                                                     GlyphGridCache& cache) const {
  // The device's texture limit goes into the geometry step, so a page that cannot fit is refused
  // before any GPU object is created.
  auto geometry = build_vector_geometry(document, cache, device.max_texture_dimension_2d());
  if (!geometry) return std::unexpected(VectorPageError{VectorPageError::Kind::too_large, geometry.error().message});

  // Records are flattened in their original order because the shader fetches them by index:
  // load_glyph(i) reads start, count, line_like and padding from x, y, z and w of record i.
  std::vector<std::array<std::int32_t, 4>> glyph_records;
  glyph_records.reserve(geometry->glyphs.size());
  for (const GlyphRecord& g : geometry->glyphs) glyph_records.push_back({g.start, g.count, g.line_like, g.padding});
  std::vector<std::array<std::uint32_t, 4>> grid_infos;
  grid_infos.reserve(geometry->grid_infos.size());
  for (const GridInfo& info : geometry->grid_infos) grid_infos.push_back({info.origin_x, info.origin_y, info.cells, info.zero});

  auto glyphs = renderer::upload_data_texture_i32x4(device, queue, "pdf-vector-glyphs-tex", glyph_records);
  if (!glyphs) return gpu_failure(glyphs.error());
  auto curves = renderer::upload_data_texture_f32x2(device, queue, "pdf-vector-curves-tex", geometry->curve_points);
  if (!curves) return gpu_failure(curves.error());
  auto infos = renderer::upload_data_texture_u32x4(device, queue, "pdf-vector-gridinfos-tex", grid_infos);
  if (!infos) return gpu_failure(infos.error());
  auto grid = grid_atlas(device, queue, *geometry);
  // Runs after grid_atlas has finished reading the atlas but before its result is checked, so the
  // storage is handed back on failure too. geometry->atlas must not be read from here on.
  recycle_atlas(std::move(geometry->atlas));
  if (!grid) return gpu_failure(grid.error());
  auto grid_view = (*grid)->create_view();
  if (!grid_view) return gpu_failure(grid_view.error());
  auto uniforms = device.create_buffer_init("pdf-vector-uniforms", gpu::BufferUsage::uniform,
                                            std::as_bytes(std::span(vector_uniform_values)));
  if (!uniforms) return gpu_failure(uniforms.error());
  // The instance buffer is not part of the bind group, so write_instances can replace it with a
  // larger one without building a new group.
  auto bind_group = device.create_bind_group({"pdf-vector-bg",
                                              bind_group_layout_,
                                              {{0, gpu::BufferBinding{*uniforms, 0, std::nullopt}},
                                               {1, glyphs->view},
                                               {2, curves->view},
                                               {3, infos->view},
                                               {4, *grid_view}}});
  if (!bind_group) return gpu_failure(bind_group.error());
  auto instances = instance_buffer(device, initial_instance_capacity);
  if (!instances) return gpu_failure(instances.error());

  // All steps that can fail lie above, so the page is assembled whole or not at all.
  // instance_count stays 0, which makes draw skip the page until write_instances has supplied
  // glyphs.
  VectorPageGpu page;
  page.glyphs_texture = std::move(glyphs->texture);
  page.curves_texture = std::move(curves->texture);
  page.grid_infos_texture = std::move(infos->texture);
  page.grid_texture = std::move(*grid);
  page.uniforms = std::move(*uniforms);
  page.bind_group = std::move(*bind_group);
  page.instances = std::move(*instances);
  page.instance_capacity = initial_instance_capacity;
  page.quad_affines = std::move(geometry->quad_affines);
  return page;
}

gpu::Result<void> VectorPass::write_instances(gpu::Device& device, gpu::Queue& queue, VectorPageGpu& page,
                                              std::vector<GlyphInstance> instances) const {
  const auto count = static_cast<std::uint32_t>(instances.size());
  // Growing to twice the need leaves room for later, larger lists: from 4096, a list of 5000 gives
  // a capacity of 10000, and the next growth waits until 10001. The old contents are not copied,
  // as the whole list is written from offset 0 below. If creation fails, the page keeps its
  // previous buffer, count and staging.
  if (count > page.instance_capacity) {
    const std::uint32_t capacity = std::max(initial_instance_capacity, 2 * count);
    auto grown = instance_buffer(device, capacity);
    if (!grown) return std::unexpected(grown.error());
    page.instances = std::move(*grown);
    page.instance_capacity = capacity;
  }
  // The list moves into the page before the write, whose bytes are then taken from staging; the
  // parameter is no longer usable.
  page.staging = std::move(instances);
  page.instance_count = count;
  if (count != 0) {
    if (auto written = queue.write_buffer(*page.instances, 0, std::as_bytes(std::span(page.staging))); !written) {
      return written;
    }
  }
  return queue.write_buffer(*page.uniforms, 0, std::as_bytes(std::span(vector_uniform_values)));
}

// Must be recorded into a render pass whose colour format and sample count match those given to
// create. A missing camera skips the page, since the pipeline layout requires group 0.
void VectorPass::draw(gpu::RenderPass& pass, const VectorPageGpu& page,
                      const std::shared_ptr<gpu::BindGroup>& camera) const {
  if (page.instance_count == 0 || !camera) return;
  pass.set_pipeline(pipeline_);
  pass.set_bind_group(0, camera);
  pass.set_bind_group(1, page.bind_group);
  pass.set_vertex_buffer(0, page.instances);
  // No attribute varies within an instance, so the vertex shader has to tell the six corners apart
  // by vertex index.
  pass.draw(6, page.instance_count);
}

}  // namespace quillmere::plugins::pdf
