/*
 * Turns parsed icon atlases into the GPU data of one shared stroke pipeline and keeps that data
 * current as glyphs gain their cell grids. init picks the geometry mode first, because the bind
 * group layout, the fragment shader, the uploads and the limit checks all follow it. build_atlas
 * then takes a loaded atlas through build_stroke_geometry, the device's limits and
 * create_atlas_gpu, which uploads the five arrays and binds them. build_glyph_grids later works on
 * that stored result and replaces the glyph list, the grid words and the bind group together. When
 * an atlas step fails on the GPU it logs the error and leaves the atlas's GPU data as it was.
 */
#include "render/stroke/stroke_renderer.hpp"

#include <cstring>
#include <limits>

#include "quillmere/plugins/svg/loader/atlas_loader.hpp"
#include "quillmere/renderer/runtime/data_texture.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "render/stroke/stroke_grid.hpp"
#include "render/stroke/stroke_shader.hpp"

namespace quillmere::plugins::svg {

namespace {

// grid_offset is a signed 32-bit index in the shader: more words than that cannot be addressed.
constexpr std::uint64_t stroke_max_grid_words = std::uint64_t{1} << 31;

// The layout entry of one geometry array. sample_type counts only in texture mode; a storage entry
// leaves that field at its default. Visibility is the fragment stage alone, so the vertex shader
// cannot read the geometry through this group.
gpu::BindGroupLayoutEntry stroke_layout_entry(std::uint32_t binding, StrokeGeometryMode mode,
                                              gpu::TextureSampleType sample_type) {
  gpu::BindGroupLayoutEntry entry;
  entry.binding = binding;
  entry.visibility = gpu::ShaderStage::fragment;
  if (mode == StrokeGeometryMode::storage_buffers) {
    entry.type = gpu::BindingType::read_only_storage_buffer;
  } else {
    entry.type = gpu::BindingType::texture;
    entry.sample_type = sample_type;
  }
  return entry;
}

// The binding numbers are shared with the fragment shader and both bind group builders: 1 curves,
// 2 paths, 3 glyphs, 4 grid, 5 gradients. Each sample type must suit the format its array is
// uploaded in: paths go up as rgba32uint and need uint, glyphs as rgba32sint and need sint. The
// float arrays are declared unfilterable, which is enough for reading exact texels.
gpu::BindGroupLayoutDescriptor stroke_layout_descriptor(StrokeGeometryMode mode) {
  using gpu::TextureSampleType;
  gpu::BindGroupLayoutEntry uniforms;
  uniforms.binding = 0;
  uniforms.visibility = gpu::ShaderStage::fragment;
  uniforms.type = gpu::BindingType::uniform_buffer;
  return {"svg-stroke-bind-group-layout",
          {uniforms, stroke_layout_entry(1, mode, TextureSampleType::float_unfilterable),
           stroke_layout_entry(2, mode, TextureSampleType::uint), stroke_layout_entry(3, mode, TextureSampleType::sint),
           stroke_layout_entry(4, mode, TextureSampleType::uint),
           stroke_layout_entry(5, mode, TextureSampleType::float_unfilterable)}};
}

// The stride is 40 bytes, one step per icon. The byte offsets follow the struct through offsetof,
// but the locations 1 to 5 are written by hand and must change together with the vertex shader's
// inputs.
gpu::VertexBufferLayout stroke_instance_layout() {
  return {sizeof(StrokeIconInstance),
          gpu::VertexStepMode::instance,
          {{gpu::VertexFormat::float32x2, offsetof(StrokeIconInstance, offset), 1},
           {gpu::VertexFormat::float32x2, offsetof(StrokeIconInstance, size), 2},
           {gpu::VertexFormat::uint32, offsetof(StrokeIconInstance, glyph_index), 3},
           {gpu::VertexFormat::float32, offsetof(StrokeIconInstance, rotation), 4},
           {gpu::VertexFormat::float32x4, offsetof(StrokeIconInstance, color), 5}}};
}

// The canvas pass's depth-stencil attachment, neither tested nor written.
gpu::DepthStencilState stroke_depth_stencil() {
  gpu::DepthStencilState state;
  // A pipeline must declare the same depth-stencil format as the pass it is used in, even though
  // this one uses neither aspect.
  state.format = gpu::TextureFormat::depth24plus_stencil8;
  state.depth_write_enabled = false;
  state.depth_compare = gpu::CompareFunction::always;
  // Compare always with keep for all three outcomes lets every fragment through and leaves the
  // stencil values alone; the zero write mask below has the same effect on writes.
  state.stencil_front = {gpu::CompareFunction::always, gpu::StencilOperation::keep, gpu::StencilOperation::keep,
                         gpu::StencilOperation::keep};
  state.stencil_back = state.stencil_front;
  state.stencil_read_mask = 0;
  state.stencil_write_mask = 0;
  return state;
}

// Records as 16-byte texels, their bytes unchanged.
template <typename Record>
std::vector<std::array<std::uint32_t, 4>> as_texels(std::span<const Record> records) {
  // A record has to fill whole texels, or the next one would start in the middle of a texel.
  // PathGpu gives 48 / 16 = 3 texels, so path 2 occupies texels 6, 7 and 8; GlyphGpu and a
  // gradient vector give one each.
  static_assert(sizeof(Record) % 16 == 0);
  std::vector<std::array<std::uint32_t, 4>> texels(records.size() * (sizeof(Record) / 16));
  // An empty span may hold a null pointer, which memcpy does not accept even for zero bytes.
  if (!records.empty()) std::memcpy(texels.data(), records.data(), records.size_bytes());
  return texels;
}

// Wraps an uploaded texture as a resource whose buffer stays null; an upload error passes through
// unchanged.
gpu::Result<StrokeGeometryResource> from_data_texture(gpu::Result<renderer::DataTexture> uploaded) {
  if (!uploaded) return std::unexpected(uploaded.error());
  return StrokeGeometryResource{nullptr, std::move(uploaded->texture), std::move(uploaded->view)};
}

// Uploads the records' bytes as they lie in memory, so the C++ layout has to equal the shader's
// struct layout. The texture and view of the result stay null.
template <typename Record>
gpu::Result<StrokeGeometryResource> storage_resource(gpu::Device& device, const std::string& label,
                                                     std::span<const Record> records) {
  auto buffer = device.create_buffer_init(label, gpu::BufferUsage::storage, std::as_bytes(records));
  if (!buffer) return std::unexpected(buffer.error());
  return StrokeGeometryResource{std::move(*buffer), nullptr, nullptr};
}

}  // namespace

// Builds everything in locals and stores it in the members only after the last step has succeeded,
// so a failure part way never leaves a mix of new and old objects. A second call starts by
// clearing the mode, so if it fails, objects from an earlier call remain but build_atlas no longer
// uses them.
gpu::Result<void> SvgStrokeRenderer::init(const renderer::GpuState& gpu,
                                          std::shared_ptr<gpu::BindGroupLayout> camera_layout,
                                          float small_icon_threshold) {
  mode_ = StrokeGeometryMode::not_initialised;
  if (!gpu.device) return gpu::gpu_error("svg-stroke-pipeline needs a device");
  if (!camera_layout) return gpu::gpu_error("svg-stroke-pipeline needs the camera bind group layout");
  gpu::Device& device = *gpu.device;
  // The same local value goes to the bind group layout and to the fragment shader; if they
  // differed, the shader's bindings would not fit the layout.
  const StrokeGeometryMode mode =
      device.supports_storage_buffers() ? StrokeGeometryMode::storage_buffers : StrokeGeometryMode::data_textures;

  auto layout = device.create_bind_group_layout(stroke_layout_descriptor(mode));
  if (!layout) return std::unexpected(layout.error());
  const StrokeUniforms uniforms;
  auto uniform_buffer = device.create_buffer_init("svg-stroke-uniform-buffer",
                                                  gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst,
                                                  gpu::as_bytes_of(uniforms));
  if (!uniform_buffer) return std::unexpected(uniform_buffer.error());
  auto vertex_module = device.create_shader_module(stroke_vertex_shader_descriptor());
  if (!vertex_module) return std::unexpected(vertex_module.error());
  auto fragment_module = device.create_shader_module(stroke_fragment_shader_descriptor(mode, small_icon_threshold));
  if (!fragment_module) return std::unexpected(fragment_module.error());
  // The order here sets the group numbers: camera is group 0, the stroke geometry group 1. The
  // stroke layout is copied, not moved, because it is kept below for the bind groups of every
  // atlas.
  auto pipeline_layout = device.create_pipeline_layout({"svg-stroke-pipeline-layout", {std::move(camera_layout), *layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());

  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = "svg-stroke-pipeline";
  descriptor.layout = *pipeline_layout;
  descriptor.vertex = {*vertex_module, "vs_main", {stroke_instance_layout()}};
  // With culling off, a triangle is drawn whichever way it winds.
  descriptor.primitive = {gpu::PrimitiveTopology::triangle_list, std::nullopt, gpu::FrontFace::ccw,
                          gpu::CullMode::none};
  descriptor.depth_stencil = stroke_depth_stencil();
  // The sample count and the colour format come from the GPU state, since they must match the
  // attachments of the pass the icons are drawn in.
  descriptor.multisample.count = gpu.sample_count;
  // Premultiplied blending expects the shader's output already multiplied by its alpha, whereas
  // the colours in PathGpu are straight; the multiplication therefore belongs in the shader.
  descriptor.fragment = gpu::FragmentState{
      *fragment_module, "fs_main", {{gpu.config.format, gpu::BlendState::premultiplied_alpha(), gpu::ColorWrite::all}}};
  auto pipeline = device.create_render_pipeline(descriptor);
  if (!pipeline) return std::unexpected(pipeline.error());

  bind_group_layout_ = std::move(*layout);
  pipeline_layout_ = std::move(*pipeline_layout);
  uniform_buffer_ = std::move(*uniform_buffer);
  vertex_module_ = std::move(*vertex_module);
  fragment_module_ = std::move(*fragment_module);
  pipeline_ = std::move(*pipeline);
  // Set last: a mode other than not_initialised tells build_atlas that the layout, uniform buffer
  // and pipeline exist.
  mode_ = mode;
  return {};
}

gpu::Result<StrokeGeometryResource> SvgStrokeRenderer::upload_curves(gpu::Device& device, gpu::Queue& queue,
                                                                     const StrokeGeometry& geometry) const {
  if (mode_ == StrokeGeometryMode::storage_buffers) {
    return storage_resource(device, "svg-stroke-curves-buffer", std::span(geometry.curve_points));
  }
  return from_data_texture(renderer::upload_data_texture_f32x2(device, queue, "svg-stroke-curves-tex", geometry.curve_points));
}

// In texture mode the floats of a path travel as raw bits inside rgba32uint texels, so the shader
// has to reinterpret stroke_width and color rather than convert them.
gpu::Result<StrokeGeometryResource> SvgStrokeRenderer::upload_paths(gpu::Device& device, gpu::Queue& queue,
                                                                    const StrokeGeometry& geometry) const {
  if (mode_ == StrokeGeometryMode::storage_buffers) {
    return storage_resource(device, "svg-stroke-paths-buffer", std::span(geometry.paths));
  }
  return from_data_texture(renderer::upload_data_texture_vec4(device, queue, "svg-stroke-paths-tex",
                                                              gpu::TextureFormat::rgba32uint,
                                                              as_texels(std::span(geometry.paths))));
}

// Takes a span instead of the whole geometry because build_glyph_grids passes a changed copy of
// the glyph list that is not yet part of the atlas.
gpu::Result<StrokeGeometryResource> SvgStrokeRenderer::upload_glyphs(gpu::Device& device, gpu::Queue& queue,
                                                                     std::span<const GlyphGpu> glyphs) const {
  if (mode_ == StrokeGeometryMode::storage_buffers) return storage_resource(device, "svg-stroke-glyphs-buffer", glyphs);
  return from_data_texture(renderer::upload_data_texture_vec4(device, queue, "svg-stroke-glyphs-tex",
                                                              gpu::TextureFormat::rgba32sint, as_texels(glyphs)));
}

gpu::Result<StrokeGeometryResource> SvgStrokeRenderer::upload_grid(gpu::Device& device, gpu::Queue& queue,
                                                                   std::span<const std::uint32_t> words) const {
  if (mode_ == StrokeGeometryMode::storage_buffers) return storage_resource(device, "svg-stroke-grid-buffer", words);
  return from_data_texture(renderer::upload_data_texture_u32(device, queue, "svg-stroke-grid-tex", words));
}

gpu::Result<StrokeGeometryResource> SvgStrokeRenderer::upload_gradients(gpu::Device& device, gpu::Queue& queue,
                                                                        const StrokeGeometry& geometry) const {
  if (mode_ == StrokeGeometryMode::storage_buffers) {
    return storage_resource(device, "svg-stroke-gradients-buffer", std::span(geometry.gradient_vectors));
  }
  // as_texels hands over the floats as 32-bit words with their bits unchanged; the rgba32float
  // format makes the texture read them as floats again.
  return from_data_texture(renderer::upload_data_texture_vec4(device, queue, "svg-stroke-gradients-tex",
                                                              gpu::TextureFormat::rgba32float,
                                                              as_texels(std::span(geometry.gradient_vectors))));
}

// Reads only the buffer of each resource, so the atlas must have been uploaded in storage mode; in
// texture mode those pointers are null. It also needs the layout and uniform buffer that init
// creates.
gpu::Result<std::shared_ptr<gpu::BindGroup>> SvgStrokeRenderer::storage_bind_group(gpu::Device& device,
                                                                                   const StrokeAtlasGpu& atlas) const {
  return device.create_bind_group({"svg-stroke-bind-group",
                                   bind_group_layout_,
                                   {{0, gpu::BufferBinding{uniform_buffer_, 0, std::nullopt}},
                                    {1, gpu::BufferBinding{atlas.curves.buffer, 0, std::nullopt}},
                                    {2, gpu::BufferBinding{atlas.paths.buffer, 0, std::nullopt}},
                                    {3, gpu::BufferBinding{atlas.glyphs.buffer, 0, std::nullopt}},
                                    {4, gpu::BufferBinding{atlas.grid.buffer, 0, std::nullopt}},
                                    {5, gpu::BufferBinding{atlas.gradients.buffer, 0, std::nullopt}}}});
}

// The counterpart for data textures: bindings 1 to 5 take the views, while binding 0 remains the
// uniform buffer in both modes.
gpu::Result<std::shared_ptr<gpu::BindGroup>> SvgStrokeRenderer::texture_bind_group(gpu::Device& device,
                                                                                   const StrokeAtlasGpu& atlas) const {
  return device.create_bind_group({"svg-stroke-bind-group",
                                   bind_group_layout_,
                                   {{0, gpu::BufferBinding{uniform_buffer_, 0, std::nullopt}},
                                    {1, atlas.curves.view},
                                    {2, atlas.paths.view},
                                    {3, atlas.glyphs.view},
                                    {4, atlas.grid.view},
                                    {5, atlas.gradients.view}}});
}

// Chooses by the current mode_, not by what the atlas holds, so an atlas must be bound in the same
// mode it was uploaded in.
gpu::Result<std::shared_ptr<gpu::BindGroup>> SvgStrokeRenderer::bind_group_for(gpu::Device& device,
                                                                               const StrokeAtlasGpu& atlas) const {
  return mode_ == StrokeGeometryMode::storage_buffers ? storage_bind_group(device, atlas)
                                                      : texture_bind_group(device, atlas);
}

std::optional<StrokeAtlasGpu> SvgStrokeRenderer::create_atlas_gpu(gpu::Device& device, gpu::Queue& queue,
                                                                  StrokeGeometry geometry) const {
  auto& log = utils::logger(stroke_log_target);
  StrokeAtlasGpu atlas;
  auto curves = upload_curves(device, queue, geometry);
  // Each upload runs only if the one before it succeeded, otherwise it carries that error on. The
  // first failure thus arrives in gradients, and the single check below covers all five.
  auto paths = curves ? upload_paths(device, queue, geometry) : std::unexpected(curves.error());
  auto glyphs = paths ? upload_glyphs(device, queue, geometry.glyphs) : std::unexpected(paths.error());
  auto grid = glyphs ? upload_grid(device, queue, geometry.grid_words) : std::unexpected(glyphs.error());
  auto gradients = grid ? upload_gradients(device, queue, geometry) : std::unexpected(grid.error());
  if (!gradients) {
    log.warn("[SVG Stroke] atlas geometry upload failed: {}", gradients.error().message);
    return std::nullopt;
  }
  atlas.curves = std::move(*curves);
  atlas.paths = std::move(*paths);
  atlas.glyphs = std::move(*glyphs);
  atlas.grid = std::move(*grid);
  atlas.gradients = std::move(*gradients);
  // The bind group refers to the resources, so they have to be in the atlas before it is made.
  auto bind_group = bind_group_for(device, atlas);
  if (!bind_group) {
    log.warn("[SVG Stroke] atlas bind group failed: {}", bind_group.error().message);
    return std::nullopt;
  }
  // Room for 256 instances of 40 bytes, 10240 bytes in all; instance_capacity below must state the
  // same count.
  auto instances = device.create_buffer({"svg-stroke-instance-buffer",
                                         std::uint64_t{stroke_initial_instance_capacity} * sizeof(StrokeIconInstance),
                                         gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!instances) {
    log.warn("[SVG Stroke] atlas instance buffer failed: {}", instances.error().message);
    return std::nullopt;
  }
  atlas.bind_group = std::move(*bind_group);
  atlas.instance_buffer = std::move(*instances);
  atlas.instance_capacity = stroke_initial_instance_capacity;
  // The glyph count and the sizes of the two per-glyph lists are read before the geometry is moved
  // into the atlas at the end. Both lists get one element per glyph, so a glyph index is valid in
  // all of them.
  atlas.glyph_count = static_cast<std::uint32_t>(geometry.glyphs.size());
  atlas.grid_built.assign(geometry.glyphs.size(), 0);
  atlas.blocks.assign(geometry.glyphs.size(), {});
  atlas.geometry = std::move(geometry);
  return atlas;
}

bool SvgStrokeRenderer::build_atlas(AtlasTable& atlases, const renderer::GpuState& gpu, const std::string& url) const {
  const auto found = atlases.find(url);
  if (found == atlases.end()) return false;
  AtlasEntry& entry = found->second;
  const auto* atlas = std::get_if<IconAtlas>(&entry.state);
  // An atlas that is still loading or has failed returns false without being marked, so a later
  // call can still build it once it has loaded.
  if (!atlas) return false;
  // A finished build is recognised by entry.gpu alone; build_attempted is set only by skip and so
  // stays false after a success.
  if (entry.gpu) return true;
  if (entry.build_attempted) return false;

  // Returns false so that each refusal can be written as return skip(). The mark makes this
  // warning appear once per entry instead of on every call.
  const auto skip = [&] {
    entry.build_attempted = true;
    // The query of an asset URL may hold a signature.
    utils::logger(svg_log_target).warn("[SVG Stroke] stroke GPU build skipped for atlas {}", utils::url_for_log(url));
    return false;
  };
  // This skip is final too, so init has to succeed before the first call for a loaded atlas.
  if (mode_ == StrokeGeometryMode::not_initialised || !gpu.device || !gpu.queue) return skip();

  StrokeGeometry geometry = build_stroke_geometry(*atlas);
  if (geometry.curve_points.empty() || geometry.glyphs.empty() || geometry.paths.empty()) return skip();

  auto& log = utils::logger(stroke_log_target);
  gpu::Device& device = *gpu.device;
  if (mode_ == StrokeGeometryMode::data_textures) {
    const std::uint32_t dimension = device.max_texture_dimension_2d();
    // The textures have a fixed width, so the device must allow that width as well as the rows of
    // the tallest one. For example, 1000 paths take 3000 texels, which at 2048 per row need 2
    // rows.
    if (dimension < renderer::DATA_TEX_WIDTH || stroke_texture_rows_needed(geometry) > dimension) {
      log.warn("[SVG Stroke] atlas geometry exceeds the WebGL2 max texture dimension ({}); skipping (its "
               "icons/emoji will not render in compatibility mode). {} glyphs.",
               dimension, geometry.glyphs.size());
      return skip();
    }
  } else {
    const StrokeByteSizes sizes = stroke_byte_sizes(geometry);
    const std::uint64_t limit = device.max_storage_buffer_binding_size();
    // Each array has a binding of its own, so the limit applies to the largest one and not to
    // their sum.
    if (sizes.largest() > limit) {
      log.warn("[SVG Stroke] atlas needs a {}-byte storage binding exceeding device limit {}; skipping (its "
               "icons/emoji will not render). {} glyphs, byte sizes: grid={}, curves={}, paths={}, glyphs={}, "
               "gradients={}",
               sizes.largest(), limit, geometry.glyphs.size(), sizes.grid, sizes.curves, sizes.paths, sizes.glyphs,
               sizes.gradients);
      return skip();
    }
  }

  log.info("[SVG Stroke] Atlas built: {} glyphs, {} paths, {} curves, {} gradients, grid {}x{}, grid_data={} u32s",
           geometry.glyphs.size(), geometry.paths.size(), geometry.curve_points.size(), atlas->gradients.size(),
           GRID_SIZE, GRID_SIZE, geometry.grid_words.size());
  // The geometry is moved away here, so its sizes must be logged or checked before this line.
  auto built = create_atlas_gpu(device, *gpu.queue, std::move(geometry));
  if (!built) return skip();
  entry.gpu = std::move(*built);
  return true;
}

void SvgStrokeRenderer::build_glyph_grids(gpu::Device& device, gpu::Queue& queue, StrokeAtlasGpu& atlas,
                                          std::span<const std::uint32_t> glyph_indices) const {
  StrokeGeometry& geometry = atlas.geometry;
  bool built_any = false;
  for (const std::uint32_t g : glyph_indices) {
    // Skips indices outside the atlas and glyphs that already have a block. The caller may list a
    // glyph several times: the first occurrence sets grid_built and the later ones stop here.
    if (g >= geometry.glyphs.size() || g >= atlas.grid_built.size() || atlas.grid_built[g]) continue;
    const GlyphGpu& glyph = geometry.glyphs[g];
    // subspan does not check its range and the casts would turn a negative value into a huge one;
    // both rely on build_stroke_geometry having cut the path ranges to the path list.
    const auto paths = std::span<const PathGpu>(geometry.paths)
                           .subspan(static_cast<std::size_t>(glyph.path_start), static_cast<std::size_t>(glyph.path_count));
    atlas.blocks[g] = build_glyph_grid_block(geometry.curve_points, paths);
    // Records that the block exists on the CPU, not that the GPU has it. If the upload below is
    // given up, the block stays in blocks and goes up when another glyph's block triggers the next
    // rebuild.
    atlas.grid_built[g] = 1;
    built_any = true;
  }
  // Without a new block the call ends here, so drawing the same glyphs again costs no upload.
  if (!built_any) return;

  // An empty block leads the words: a glyph whose block is not on the GPU (never drawn large, or held back
  // by the limits) keeps grid_offset 0 and finds every cell empty, never another glyph's lists.
  std::uint64_t words = GRID_HEADER_WORDS;
  // Adds up the size before anything is allocated. With two built blocks of 8200 and 9000 words
  // the total is 8192 + 8200 + 9000 = 25392 words, which is 101568 bytes as a buffer or 13 rows as
  // a texture.
  for (std::size_t g = 0; g < atlas.blocks.size(); ++g) {
    if (atlas.grid_built[g]) words += atlas.blocks[g].size();
  }
  auto& log = utils::logger(stroke_log_target);
  if (mode_ == StrokeGeometryMode::data_textures) {
    const std::uint32_t dimension = device.max_texture_dimension_2d();
    if (words > stroke_max_grid_words || dimension < renderer::DATA_TEX_WIDTH || stroke_texture_rows(words) > dimension) {
      log.warn("[SVG Stroke] lazy grid exceeds WebGL2 texture dim ({}); skipping update", dimension);
      return;
    }
  } else {
    const std::uint64_t limit = device.max_storage_buffer_binding_size();
    if (words > stroke_max_grid_words || words * 4 > limit) {
      log.warn("[SVG Stroke] lazy grid exceeds storage limit ({} > {}); skipping update", words * 4, limit);
      return;
    }
  }

  // Works on a copy, so that after a failed upload the atlas's own glyph list still matches the
  // one on the GPU.
  std::vector<GlyphGpu> glyphs = geometry.glyphs;
  std::vector<std::uint32_t> grid_words;
  grid_words.reserve(static_cast<std::size_t>(words));
  // The zeros are the empty block's header: every cell has list length 0. The words reserved above
  // already cover it and all the blocks, so the vector does not grow again.
  grid_words.assign(GRID_HEADER_WORDS, 0u);
  // Lays out all built blocks again in glyph order, not just the new ones. In the example above
  // the offsets are 8192 and 16392; if a glyph with a lower index gains a block later, both move
  // up. The glyph list must therefore be uploaded together with the words.
  for (std::size_t g = 0; g < atlas.blocks.size(); ++g) {
    if (!atlas.grid_built[g]) continue;
    glyphs[g].grid_offset = static_cast<std::int32_t>(grid_words.size());
    // A block can be copied to any position unchanged, because its list starts count from the
    // block's own start.
    grid_words.insert(grid_words.end(), atlas.blocks[g].begin(), atlas.blocks[g].end());
  }

  auto glyph_resource = upload_glyphs(device, queue, glyphs);
  auto grid_resource = glyph_resource ? upload_grid(device, queue, grid_words) : std::unexpected(glyph_resource.error());
  if (!grid_resource) {
    log.warn("[SVG Stroke] lazy grid upload failed: {}; skipping update", grid_resource.error().message);
    return;
  }
  // A bind group cannot be pointed at other resources once made, so a new one is needed. This
  // temporary atlas shares the unchanged curves, paths and gradients and adds the new glyph list
  // and grid, leaving the real atlas untouched until the bind group exists.
  StrokeAtlasGpu rebound = {};
  rebound.curves = atlas.curves;
  rebound.paths = atlas.paths;
  rebound.glyphs = std::move(*glyph_resource);
  rebound.grid = std::move(*grid_resource);
  rebound.gradients = atlas.gradients;
  auto bind_group = bind_group_for(device, rebound);
  if (!bind_group) {
    log.warn("[SVG Stroke] lazy grid bind group failed: {}; skipping update", bind_group.error().message);
    return;
  }
  // Nothing can return early from here on, so the CPU lists, the resources and the bind group
  // change as one. Replacing only some of them would pair grid offsets with words from another
  // layout.
  geometry.glyphs = std::move(glyphs);
  geometry.grid_words = std::move(grid_words);
  atlas.glyphs = std::move(rebound.glyphs);
  atlas.grid = std::move(rebound.grid);
  atlas.bind_group = std::move(*bind_group);
}

}  // namespace quillmere::plugins::svg
