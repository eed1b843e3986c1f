/*
 * Builds the GPU objects the text element draws with: first what a whole SDF or vector half
 * shares, later what each font needs. init runs set_up, which makes the camera group, then the SDF
 * half, then the vector half, and last starts the initial font load. create_sdf_font_gpu and
 * create_vector_font_gpu need their half in place, because they take its font layout and uniform
 * buffer; they put the built font into the half's map, where drawing looks it up, and mark the
 * half dirty. Both end in store_font_metric_ratio, which has an effect once the SDF font is in its
 * map and the store holds both atlases of the key.
 */
#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"

#include <cmath>
#include <cstring>

#include <boost/asio/io_context.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/renderer/runtime/data_texture.hpp"
#include "quillmere/utils/log.hpp"
#include "render/glyph_quads.hpp"
#include "text_element_behavior.hpp"

namespace quillmere::plugins::text_element {

namespace {

using gpu::BindingType;
using gpu::ShaderStage;
using gpu::VertexFormat;

constexpr auto vertex_and_fragment = ShaderStage::vertex | ShaderStage::fragment;

gpu::BindGroupLayoutEntry uniform_entry(std::uint32_t binding, ShaderStage visibility) {
  return {.binding = binding, .visibility = visibility, .type = BindingType::uniform_buffer};
}

gpu::BindGroupLayoutEntry texture_entry(std::uint32_t binding, ShaderStage visibility, gpu::TextureSampleType type) {
  return {.binding = binding, .visibility = visibility, .type = BindingType::texture, .sample_type = type};
}

gpu::BindGroupLayoutEntry storage_entry(std::uint32_t binding, ShaderStage visibility) {
  return {.binding = binding, .visibility = visibility, .type = BindingType::read_only_storage_buffer};
}

// Group 2 of both programs: the transform table as a storage buffer or an unfilterable float texture.
gpu::BindGroupLayoutDescriptor transform_layout(std::string label, bool data_texture) {
  return {std::move(label), {data_texture ? texture_entry(0, ShaderStage::vertex,
                                                          gpu::TextureSampleType::float_unfilterable)
                                          : storage_entry(0, ShaderStage::vertex)}};
}

// Group 1 of the vector program: uniforms at 0, then glyphs, curves and grid infos at 1 to 3, then
// the grid texture at 4. create_vector_font_gpu fills its bind group in the same order, so a
// change here needs the same change there.
gpu::BindGroupLayoutDescriptor vector_font_layout(bool data_texture) {
  gpu::BindGroupLayoutDescriptor layout{"vector-text-bind-group-layout", {uniform_entry(0, vertex_and_fragment)}};
  // Sample types in binding order; they have to agree with the texture formats made later,
  // rgba32sint for the glyphs and rgba32uint for the grid infos. They are used only when the
  // tables are data textures.
  constexpr gpu::TextureSampleType sample_types[] = {gpu::TextureSampleType::sint,
                                                     gpu::TextureSampleType::float_unfilterable,
                                                     gpu::TextureSampleType::uint};
  for (std::uint32_t i = 0; i < 3; ++i) {
    layout.entries.push_back(data_texture ? texture_entry(i + 1, ShaderStage::fragment, sample_types[i])
                                          : storage_entry(i + 1, ShaderStage::fragment));
  }
  layout.entries.push_back(texture_entry(4, ShaderStage::fragment, gpu::TextureSampleType::uint));
  return layout;
}

// Each attribute is format, byte offset, shader location. The offsets are written by hand while
// the stride is sizeof(SdfVertex), so reordering or resizing a field of SdfVertex means changing
// this table too; the last attribute covers bytes 44 to 47.
gpu::VertexBufferLayout sdf_vertex_layout() {
  return {sizeof(SdfVertex),
          gpu::VertexStepMode::vertex,
          {{VertexFormat::float32x2, 0, 0},
           {VertexFormat::float32x2, 8, 1},
           {VertexFormat::float32, 16, 2},
           {VertexFormat::float32, 20, 3},
           {VertexFormat::float32x4, 24, 4},
           {VertexFormat::uint32, 40, 5},
           {VertexFormat::float32, 44, 6}}};
}

// Slot 0 steps per vertex through the shared quad, slot 1 per instance through a font's glyphs;
// draw_vector binds its buffers to the same slots. Locations do not follow the offsets at the end:
// the integer at byte 28 is location 8 and the four floats at byte 32 are location 7.
std::vector<gpu::VertexBufferLayout> vector_vertex_layouts() {
  return {{16, gpu::VertexStepMode::vertex, {{VertexFormat::float32x2, 0, 0}, {VertexFormat::float32x2, 8, 1}}},
          {sizeof(VectorGlyphInstance),
           gpu::VertexStepMode::instance,
           {{VertexFormat::float32x2, 0, 2},
            {VertexFormat::float32x2, 8, 3},
            {VertexFormat::float32, 16, 4},
            {VertexFormat::float32, 20, 5},
            {VertexFormat::float32, 24, 6},
            {VertexFormat::uint32, 28, 8},
            {VertexFormat::float32x4, 32, 7}}}};
}

spdlog::logger& sdf_log() { return utils::logger(std::string(sdf_renderer_log_target)); }

// Tells apart the debug labels of objects made for different fonts, or for different styles of one
// font.
std::string key_suffix(const FontKey& key) {
  return "-" + key.font_id + "-" + std::string(text::font_style_name(key.style));
}

// The pieces set-up builds for one half before its pipelines.
struct HalfLayouts {
  // Group 1 of the pipeline layout; the bind group of each font is made from it.
  std::shared_ptr<gpu::BindGroupLayout> font;
  std::shared_ptr<gpu::BindGroupLayout> transform;
  // Joins the camera, font and transform layouts, in that order, for the pipelines of the half.
  std::shared_ptr<gpu::PipelineLayout> pipeline;
  std::shared_ptr<gpu::ShaderModule> module;
};

// Makes the shader module and the layouts one half's pipelines are built from, stopping at the
// first failure. The results move into the answer only after the last creation has succeeded, so a
// caller never gets a partly filled set.
gpu::Result<HalfLayouts> build_half_layouts(gpu::Device& device, const gpu::ShaderModuleDescriptor& shader,
                                            const gpu::BindGroupLayoutDescriptor& font,
                                            const gpu::BindGroupLayoutDescriptor& transform,
                                            std::string pipeline_label,
                                            const std::shared_ptr<gpu::BindGroupLayout>& camera) {
  HalfLayouts made;
  auto module = device.create_shader_module(shader);
  if (!module) return std::unexpected(module.error());
  auto font_layout = device.create_bind_group_layout(font);
  if (!font_layout) return std::unexpected(font_layout.error());
  auto transform_layout = device.create_bind_group_layout(transform);
  if (!transform_layout) return std::unexpected(transform_layout.error());
  // The position in this list is the group number: camera 0, font 1, transforms 2. Drawing sets
  // its bind groups by these numbers.
  auto pipeline_layout =
      device.create_pipeline_layout({std::move(pipeline_label), {camera, *font_layout, *transform_layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  made.module = std::move(*module);
  made.font = std::move(*font_layout);
  made.transform = std::move(*transform_layout);
  made.pipeline = std::move(*pipeline_layout);
  return made;
}

// The colour format and sample count come from the renderer's state, since a pipeline can be used
// only in a pass whose attachments have the same ones.
gpu::Result<std::shared_ptr<gpu::RenderPipeline>> make_pipeline(gpu::Device& device, const renderer::GpuState& state,
                                                                const HalfLayouts& layouts, std::string label,
                                                                TextPipelineChoice choice) {
  return device.create_render_pipeline(text_pipeline_descriptor(std::move(label), choice, layouts.pipeline,
                                                                layouts.module, state.config.format,
                                                                state.sample_count));
}

// Uniform buffer, pipelines and transform table of one half; the pipelines are (plain, stencil-tested).
gpu::Result<TextHalfGpu> build_half(gpu::Device& device, gpu::Queue& queue, const renderer::GpuState& state,
                                    const HalfLayouts& layouts, bool vector, std::span<const std::byte> uniforms,
                                    bool data_texture) {
  // The layouts are kept with the half because the bind groups of fonts loaded later are made from
  // font_layout.
  TextHalfGpu half;
  half.use_data_texture = data_texture;
  half.font_layout = layouts.font;
  half.transform_layout = layouts.transform;
  const std::string prefix = vector ? "vector-text-pipeline" : "sdf-pipeline";
  // The choice reads vector, subpixel, stencil test. The subpixel pipelines exist for the SDF half
  // alone, so set_up makes them itself.
  auto plain = make_pipeline(device, state, layouts, prefix, {vector, false, false});
  if (!plain) return std::unexpected(plain.error());
  auto tested = make_pipeline(device, state, layouts, prefix + "-stencil-test", {vector, false, true});
  if (!tested) return std::unexpected(tested.error());
  half.pipeline = std::move(*plain);
  half.pipeline_stencil_test = std::move(*tested);
  // Copy-source too, so the uniforms can be read back and checked.
  auto uniform = device.create_buffer_init(vector ? "vector-text-uniform-buffer" : "sdf-uniform-buffer",
                                           gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst |
                                               gpu::BufferUsage::copy_src,
                                           uniforms);
  if (!uniform) return std::unexpected(uniform.error());
  half.uniform_buffer = std::move(*uniform);
  // The table takes the same data_texture flag as the layout it is bound through; a storage buffer
  // would not fit a texture binding, nor the reverse.
  auto transforms = create_transform_buffers(device, queue, data_texture, layouts.transform,
                                             vector ? vector_transform_labels : sdf_transform_labels);
  if (!transforms) return std::unexpected(transforms.error());
  half.transforms = std::move(*transforms);
  return half;
}

// Makes a 2D texture with one mip level and one sample, plus its view, and hands both to the
// caller through the last two parameters. The returned pointer does not own the view; it is valid
// as long as `view` holds it. Empty `bytes` skip the upload, which the SDF atlas uses to write its
// texels later.
gpu::Result<gpu::TextureView*> keep_texture(gpu::Device& device, gpu::Queue& queue, std::string label,
                                            gpu::TextureFormat format, std::uint32_t width, std::uint32_t height,
                                            std::span<const std::byte> bytes, std::uint32_t bytes_per_row,
                                            std::shared_ptr<gpu::Texture>& texture,
                                            std::shared_ptr<gpu::TextureView>& view) {
  auto made = device.create_texture({std::move(label),
                                     {width, height, 1},
                                     1,
                                     1,
                                     gpu::TextureDimension::d2,
                                     format,
                                     gpu::TextureUsage::copy_dst | gpu::TextureUsage::texture_binding});
  if (!made) return std::unexpected(made.error());
  auto made_view = (*made)->create_view();
  if (!made_view) return std::unexpected(made_view.error());
  // The handles are moved out before the upload, so the write below must name `texture`; `made` no
  // longer holds it.
  texture = std::move(*made);
  view = std::move(*made_view);
  if (!bytes.empty()) {
    if (auto written = queue.write_texture({texture, 0, {0, 0, 0}, gpu::TextureAspect::all}, bytes,
                                           gpu::TextureDataLayout{0, bytes_per_row, height}, {width, height, 1});
        !written) {
      return std::unexpected(written.error());
    }
  }
  return view.get();
}

// A table of 16-byte records as a data texture, one record per texel, padded with zeros to whole rows.
gpu::Result<void> record_texture(gpu::Device& device, gpu::Queue& queue, std::string label, gpu::TextureFormat format,
                                 std::span<const std::byte> records, std::shared_ptr<gpu::Texture>& texture,
                                 std::shared_ptr<gpu::TextureView>& view) {
  // The row count follows from the number of 16-byte records. The copy is as large as the whole
  // texture because the upload covers full rows, and the texels after the last record stay zero.
  const std::size_t count = records.size() / 16;
  const std::uint32_t rows = renderer::data_texture_rows(static_cast<std::uint32_t>(count));
  std::vector<std::byte> padded(std::size_t{rows} * renderer::DATA_TEX_WIDTH * 16, std::byte{0});
  std::copy(records.begin(), records.end(), padded.begin());
  auto made = keep_texture(device, queue, std::move(label), format, renderer::DATA_TEX_WIDTH, rows, padded,
                           renderer::DATA_TEX_WIDTH * 16, texture, view);
  if (!made) return std::unexpected(made.error());
  return {};
}

// False for zero, negative numbers, infinities and NaN, so a value that passes can be used as a
// divisor.
bool finite_positive(float value) { return std::isfinite(value) && value > 0.0f; }

}  // namespace

// Fills in a descriptor without touching a device. `subpixel` counts only when `vector` is false;
// `stencil_test` applies to both halves.
gpu::RenderPipelineDescriptor text_pipeline_descriptor(std::string label, const TextPipelineChoice& choice,
                                                       std::shared_ptr<gpu::PipelineLayout> layout,
                                                       std::shared_ptr<gpu::ShaderModule> module,
                                                       gpu::TextureFormat format, std::uint32_t sample_count) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = std::move(label);
  descriptor.layout = std::move(layout);
  // Copied, not moved, because the fragment stage below uses the same module.
  descriptor.vertex.module = module;
  descriptor.vertex.entry_point = "vs_main";
  if (choice.vector) {
    descriptor.vertex.buffers = vector_vertex_layouts();
  } else {
    descriptor.vertex.buffers = {sdf_vertex_layout()};
  }
  // Plain SDF text blends with straight alpha, and vector text with colour already multiplied by
  // its alpha.
  gpu::BlendState blend = gpu::BlendState::alpha_blending();
  if (choice.vector) {
    blend = gpu::BlendState::premultiplied_alpha();
  } else if (choice.subpixel) {
    // Each colour channel of the shader output acts as its own coverage: result = source x blend
    // constant + destination x (1 - source). With a constant of 0, a source of 0.25 over 0.8
    // leaves 0.8 x 0.75 = 0.6 in that channel. Only the colour part is replaced; the alpha part
    // stays that of alpha blending.
    blend.color = {gpu::BlendOperation::add, gpu::BlendFactor::constant, gpu::BlendFactor::one_minus_src};
  }
  descriptor.fragment = gpu::FragmentState{module, "fs_main", {{format, blend, gpu::ColorWrite::all}}};
  descriptor.primitive = {};  // triangle list, counter-clockwise front, no culling
  gpu::DepthStencilState depth;
  // The format is needed for its stencil part and has to match the pass's attachment. Depth itself
  // is neither tested nor written, so texts cover one another in the order they are drawn.
  depth.format = gpu::TextureFormat::depth24plus_stencil8;
  depth.depth_write_enabled = false;
  depth.depth_compare = gpu::CompareFunction::always;
  // With the test on, a fragment passes where the stencil equals the reference, which drawing sets
  // to 1. A stencil value of 2 fails, as the full read mask compares the whole number.
  const gpu::StencilFaceState face{choice.stencil_test ? gpu::CompareFunction::equal : gpu::CompareFunction::always,
                                   gpu::StencilOperation::keep, gpu::StencilOperation::keep,
                                   gpu::StencilOperation::keep};
  // Both faces get the same state because nothing is culled, so a quad of either winding is
  // clipped alike.
  depth.stencil_front = face;
  depth.stencil_back = face;
  depth.stencil_read_mask = choice.stencil_test ? 0xffu : 0u;
  // Together with the keep operations this leaves the stencil untouched, so several clipped texts
  // can test against the same mark one after another.
  depth.stencil_write_mask = 0;
  descriptor.depth_stencil = depth;
  // The mask lets every sample be written, and alpha does not change the coverage.
  descriptor.multisample = {sample_count, 0xffffffffu, false};
  return descriptor;
}

// Only stores the spawner and the fetch; they are first used when set_up starts the font load, and
// no GPU object exists before init.
TextElementRenderer::TextElementRenderer(text::TaskSpawner spawner, text::AsyncFetch fetch)
    : spawner_(std::move(spawner)), fetch_(std::move(fetch)) {}

TextElementRenderer::~TextElementRenderer() = default;

// A failure is logged and goes no further. A half that was not reached is left as it was; while it
// is empty, draw leaves its texts out and the matching font creator answers with an error.
void TextElementRenderer::init(const renderer::GpuState& state) {
  if (auto made = set_up(state); !made) sdf_log().error("text renderer set-up failed: {}", made.error().message);
}

// Members are assigned stage by stage, each only when its whole stage has succeeded. The camera
// comes first because the pipeline layouts of both halves contain its layout.
gpu::Result<void> TextElementRenderer::set_up(const renderer::GpuState& state) {
  if (!state.device || !state.queue) return gpu::gpu_error("no device");
  auto& device = *state.device;
  auto& queue = *state.queue;
  // One flag picks the shader variant, the bind group layouts and the kind of transform table.
  // They must all come from it, as a shader that expects storage buffers cannot work with texture
  // bindings.
  const bool data_texture = !device.supports_storage_buffers();
  const auto mode = data_texture ? TextBindingMode::data_texture : TextBindingMode::storage;

  // The buffer starts with a default camera so that its bind group is usable before the first real
  // camera is written.
  const auto camera_bytes = renderer::CameraUniform::from_camera(renderer::Camera{}).to_bytes();
  auto camera_buffer = device.create_buffer_init("text_camera_buffer",
                                                 gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst, camera_bytes);
  if (!camera_buffer) return std::unexpected(camera_buffer.error());
  auto camera_layout =
      device.create_bind_group_layout({"text_camera_bind_group_layout", {uniform_entry(0, vertex_and_fragment)}});
  if (!camera_layout) return std::unexpected(camera_layout.error());
  auto camera_group = device.create_bind_group(
      {"text_camera_bind_group", *camera_layout, {{0, gpu::BufferBinding{*camera_buffer, 0, std::nullopt}}}});
  if (!camera_group) return std::unexpected(camera_group.error());
  camera_buffer_ = std::move(*camera_buffer);
  // Drawing compares this layout with that of the pass's shared camera group and uses the group
  // made here when they differ.
  camera_layout_ = std::move(*camera_layout);
  camera_bind_group_ = std::move(*camera_group);
  // The new buffer holds the default camera again, so what was noted as written to an earlier
  // buffer no longer applies.
  written_camera_.reset();

  // SDF half.
  const gpu::BindGroupLayoutDescriptor sdf_font_layout{
      "sdf-bind-group-layout",
      {uniform_entry(0, vertex_and_fragment),
       texture_entry(1, ShaderStage::fragment, gpu::TextureSampleType::float_filterable),
       {.binding = 2, .visibility = ShaderStage::fragment, .type = BindingType::sampler,
        .sampler_type = gpu::SamplerBindingType::filtering}}};
  auto sdf_layouts = build_half_layouts(device, sdf_shader_descriptor(mode), sdf_font_layout,
                                        transform_layout("sdf-transform-bind-group-layout", data_texture),
                                        "sdf-pipeline-layout", camera_layout_);
  if (!sdf_layouts) return std::unexpected(sdf_layouts.error());
  // Built from the same layouts as the plain pipelines, so the same camera, font and transform
  // groups fit whichever one `subpixel` selects when drawing.
  auto subpixel = make_pipeline(device, state, *sdf_layouts, "sdf-pipeline-subpixel", {false, true, false});
  if (!subpixel) return std::unexpected(subpixel.error());
  auto subpixel_tested =
      make_pipeline(device, state, *sdf_layouts, "sdf-pipeline-subpixel-stencil-test", {false, true, true});
  if (!subpixel_tested) return std::unexpected(subpixel_tested.error());
  // The temporary SdfUniforms lives until the end of this statement, which is long enough for the
  // span passed to build_half; the span must not be kept.
  auto sdf_half =
      build_half(device, queue, state, *sdf_layouts, false, gpu::as_bytes_of(SdfUniforms{}), data_texture);
  if (!sdf_half) return std::unexpected(sdf_half.error());
  // Assembled in a local first, so sdf_ is never set with some of its pipelines missing.
  SdfTextRenderer sdf;
  sdf.gpu = std::move(*sdf_half);
  sdf.pipeline_subpixel = std::move(*subpixel);
  sdf.pipeline_subpixel_stencil_test = std::move(*subpixel_tested);
  sdf_ = std::move(sdf);

  // Vector half.
  auto vector_layouts = build_half_layouts(device, vector_shader_descriptor(mode), vector_font_layout(data_texture),
                                           transform_layout("vector-text-transform-bind-group-layout", data_texture),
                                           "vector-text-pipeline-layout", camera_layout_);
  if (!vector_layouts) return std::unexpected(vector_layouts.error());
  auto vector_half =
      build_half(device, queue, state, *vector_layouts, true, gpu::as_bytes_of(TextUniforms{}), data_texture);
  if (!vector_half) return std::unexpected(vector_half.error());
  // Four corners of a unit square, each as two equal pairs of floats: 16 bytes a corner, the
  // stride of vertex slot 0.
  constexpr float quad[] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1};
  // Two triangles over the four corners, sharing the diagonal from 0 to 2. draw_vector asks for 6
  // indices per glyph, so the count has to change in both places.
  constexpr std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
  auto quad_buffer = device.create_buffer_init("vector-text-vertex-buffer", gpu::BufferUsage::vertex,
                                               std::as_bytes(std::span(quad)));
  if (!quad_buffer) return std::unexpected(quad_buffer.error());
  auto index_buffer = device.create_buffer_init("vector-text-index-buffer", gpu::BufferUsage::index,
                                                std::as_bytes(std::span(indices)));
  if (!index_buffer) return std::unexpected(index_buffer.error());
  VectorTextRenderer vector;
  vector.gpu = std::move(*vector_half);
  vector.vertex_buffer = std::move(*quad_buffer);
  vector.index_buffer = std::move(*index_buffer);
  vector_ = std::move(vector);

  // Comes last so that both halves are ready to take fonts; any failure above returns before a
  // load is started.
  text::FontLoads(font_store_, fonts_changed_, spawner_, fetch_).start_initial_font_load();
  return {};
}

void TextElementRenderer::init_world(core::WorldContext& world) { world.insert_resource(font_store_); }

bool TextElementRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return has_text_content(world, entity);
}

std::span<const core::TypeId> TextElementRenderer::owned_with() const {
  // Static because the returned span only points at the array, which must outlive the call; the
  // same holds for watched_components.
  static const core::TypeId types[] = {core::TypeId::of<core::text::TextContent>()};
  return types;
}

std::span<const core::TypeId> TextElementRenderer::watched_components() const {
  static const core::TypeId watched[] = {core::TypeId::of<core::Transform>(), core::TypeId::of<core::text::TextContent>(),
                                         core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::ZIndex>(),
                                         core::TypeId::of<core::ZOrder>()};
  return watched;
}

// Makes the GPU side of one SDF face. A key that is already present succeeds without change, so
// its atlas is not replaced by a repeated call. A failure before the font enters the map leaves
// the half as it was, since everything is gathered in a local until then.
gpu::Result<void> TextElementRenderer::create_sdf_font_gpu(const FontKey& key, const text::SdfAtlas& atlas,
                                                           gpu::Device& device, gpu::Queue& queue) {
  if (!sdf_) return gpu::gpu_error("the SDF half is not set up");
  if (sdf_->fonts.contains(key)) return {};
  // One byte per texel: a 4 x 2 atlas must hold exactly 8 bytes. The product is taken in size_t so
  // that it cannot wrap at 32 bits. Zero sides need their own test, because an empty texture would
  // match a product of 0.
  if (atlas.texture.size() != std::size_t{atlas.width} * atlas.height || atlas.width == 0 || atlas.height == 0) {
    return gpu::gpu_error("SDF atlas texture does not match its size");
  }
  SdfFontGpu font;
  // The font keeps the atlas itself, and the glyph table is filled from that copy, so this has to
  // come first.
  font.atlas = atlas;
  fill_glyph_table(font);
  // No bytes are given, so only the texture and its view are made here; the texels are written at
  // the end.
  auto texture = keep_texture(device, queue, "sdf-font-texture" + key_suffix(key), gpu::TextureFormat::r8unorm,
                              atlas.width, atlas.height, {}, atlas.width, font.texture, font.view);
  if (!texture) return std::unexpected(texture.error());
  gpu::SamplerDescriptor sampler;
  sampler.label = "sdf-font-sampler";
  sampler.mag_filter = sampler.min_filter = sampler.mipmap_filter = gpu::FilterMode::linear;
  auto made_sampler = device.create_sampler(sampler);
  if (!made_sampler) return std::unexpected(made_sampler.error());
  font.sampler = std::move(*made_sampler);
  // The bindings are those of the SDF font layout. The uniform buffer belongs to the half and is
  // shared by its fonts, so one write to it reaches them all.
  auto group = device.create_bind_group({"sdf-bind-group" + key_suffix(key),
                                         sdf_->gpu.font_layout,
                                         {{0, gpu::BufferBinding{sdf_->gpu.uniform_buffer, 0, std::nullopt}},
                                          {1, font.view},
                                          {2, font.sampler}}});
  if (!group) return std::unexpected(group.error());
  font.bind_group = std::move(*group);
  // Room for 170 glyphs at six vertices each (1020). With 171 glyphs, 1026 vertices no longer fit,
  // and the upload replaces the buffer with one for 2052.
  auto vertices = device.create_buffer({"sdf-vertex-buffer" + key_suffix(key), 1024 * sizeof(SdfVertex),
                                        gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!vertices) return std::unexpected(vertices.error());
  font.vertex_buffer = std::move(*vertices);
  // The font is moved into the map on the next line, so the upload needs its own handle to the
  // texture.
  auto texture_handle = font.texture;
  sdf_->fonts.emplace(key, std::move(font));
  // Texts that fell back to another face may now find the one they asked for, so the glyphs laid
  // out so far can be out of date.
  sdf_->dirty = true;
  sdf_log().info("SdfTextRenderer - font loaded: {} {}", key.font_id, text::font_style_name(key.style));
  if (auto written = queue.write_texture({texture_handle, 0, {0, 0, 0}, gpu::TextureAspect::all},
                                         std::as_bytes(std::span(atlas.texture)),
                                         gpu::TextureDataLayout{0, atlas.width, atlas.height},
                                         {atlas.width, atlas.height, 1});
      !written) {
    return written;
  }
  store_font_metric_ratio(key);
  return {};
}

// Makes the GPU side of one vector face, with the same rule for a key already present. The font
// enters the map only after its last object is made and its grid uploaded, so an error leaves the
// half unchanged.
gpu::Result<void> TextElementRenderer::create_vector_font_gpu(const FontKey& key, const text::VectorAtlas& atlas,
                                                              gpu::Device& device, gpu::Queue& queue) {
  if (!vector_) return gpu::gpu_error("the vector half is not set up");
  if (vector_->fonts.contains(key)) return {};
  const std::uint32_t grid_width = atlas.meta.grid_width, grid_height = atlas.meta.grid_height;
  // A grid shorter than its metadata says is refused rather than drawn from missing cells.
  if (grid_width == 0 || grid_height == 0 || atlas.grid.size() < std::size_t{grid_width} * grid_height * 4) {
    return gpu::gpu_error("vector atlas grid is smaller than its metadata");
  }
  VectorFontGpu font;
  font.atlas = atlas;
  fill_glyph_table(font);
  const auto glyph_bytes = std::as_bytes(std::span(atlas.glyphs));
  const auto curve_bytes = std::as_bytes(std::span(atlas.curves));
  const auto info_bytes = std::as_bytes(std::span(atlas.grid_infos));
  auto& geometry = font.geometry;
  // The glyph, curve and grid info tables become storage buffers or data textures, at index 0, 1
  // and 2 either way. The bind group below relies on that order, as index i goes to binding i + 1.
  if (!vector_->gpu.use_data_texture) {
    const std::string_view labels[] = {"vector-text-glyph-buffer", "vector-text-curve-buffer",
                                       "vector-text-grid-info-buffer"};
    const std::span<const std::byte> contents[] = {glyph_bytes, curve_bytes, info_bytes};
    for (std::size_t i = 0; i < 3; ++i) {
      auto buffer = device.create_buffer_init(std::string(labels[i]) + key_suffix(key),
                                              gpu::BufferUsage::storage | gpu::BufferUsage::copy_dst, contents[i]);
      if (!buffer) return std::unexpected(buffer.error());
      geometry.buffers[i] = std::move(*buffer);
    }
  } else {
    if (auto made = record_texture(device, queue, "vector-text-glyph-tex", gpu::TextureFormat::rgba32sint, glyph_bytes,
                                   geometry.textures[0], geometry.views[0]);
        !made) {
      return made;
    }
    // The flat list of curve values is regrouped into pairs, one point per texel: 12 values become
    // 6 points. An odd last value would be left out by the division.
    std::vector<std::array<float, 2>> points(atlas.curves.size() / 2);
    std::memcpy(points.data(), atlas.curves.data(), points.size() * sizeof(points[0]));
    auto curves = renderer::upload_data_texture_f32x2(device, queue, "vector-text-curve-tex", points);
    if (!curves) return std::unexpected(curves.error());
    geometry.textures[1] = std::move(curves->texture);
    geometry.views[1] = std::move(curves->view);
    if (auto made = record_texture(device, queue, "vector-text-grid-info-tex", gpu::TextureFormat::rgba32uint,
                                   info_bytes, geometry.textures[2], geometry.views[2]);
        !made) {
      return made;
    }
  }
  // Rows are written 256-byte aligned; a row of another length is first copied into a padded one.
  const std::uint32_t row = grid_width * 4;
  // Rounds up to the next multiple of 256. A grid 70 cells wide has rows of 280 bytes, padded to
  // 512; one 64 cells wide has 256 already and is uploaded without a copy.
  const std::uint32_t padded_row = (row + 255) / 256 * 256;
  // Declared outside the branch because grid_bytes may point into it until the texture is written.
  std::vector<std::byte> padded;
  // The size check at the top guarantees that this many bytes exist; first() must not be asked for
  // more than the span holds.
  std::span<const std::byte> grid_bytes =
      std::as_bytes(std::span(atlas.grid)).first(std::size_t{row} * grid_height);
  if (padded_row != row) {
    padded.assign(std::size_t{padded_row} * grid_height, std::byte{0});
    // Rows are copied one at a time since they start at different distances in source and target;
    // the gap at the end of each stays zero.
    for (std::uint32_t y = 0; y < grid_height; ++y) {
      std::memcpy(padded.data() + std::size_t{y} * padded_row, grid_bytes.data() + std::size_t{y} * row, row);
    }
    grid_bytes = padded;
  }
  auto grid = keep_texture(device, queue, "vector-text-grid-texture" + key_suffix(key), gpu::TextureFormat::rgba8uint,
                           grid_width, grid_height, grid_bytes, padded_row, font.grid_texture, font.grid_view);
  if (!grid) return std::unexpected(grid.error());
  gpu::BindGroupDescriptor group{"vector-text-bind-group" + key_suffix(key), vector_->gpu.font_layout, {}};
  group.entries.push_back({0, gpu::BufferBinding{vector_->gpu.uniform_buffer, 0, std::nullopt}});
  for (std::uint32_t i = 0; i < 3; ++i) {
    // The kind of resource has to be the one vector_font_layout declared for these bindings, and
    // both follow the same flag.
    if (vector_->gpu.use_data_texture) {
      group.entries.push_back({i + 1, geometry.views[i]});
    } else {
      group.entries.push_back({i + 1, gpu::BufferBinding{geometry.buffers[i], 0, std::nullopt}});
    }
  }
  group.entries.push_back({4, font.grid_view});
  auto made_group = device.create_bind_group(group);
  if (!made_group) return std::unexpected(made_group.error());
  font.bind_group = std::move(*made_group);
  // One instance per glyph, so 256 glyphs fit. At 257 the upload replaces the buffer with one for
  // 514.
  auto instances = device.create_buffer({"vector-text-instance-buffer" + key_suffix(key),
                                         256 * sizeof(VectorGlyphInstance),
                                         gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!instances) return std::unexpected(instances.error());
  font.instance_buffer = std::move(*instances);
  vector_->fonts.emplace(key, std::move(font));
  vector_->dirty = true;
  store_font_metric_ratio(key);
  return {};
}

// Sets size_ratio, the factor that relates the SDF face's metrics to those of the vector face with
// the same key. The two can arrive in either order, so both creators call this, and a call that
// comes too early returns without changing the ratio.
void TextElementRenderer::store_font_metric_ratio(const FontKey& key) {
  if (!sdf_) return;
  const auto entry = sdf_->fonts.find(key);
  if (entry == sdf_->fonts.end()) return;
  // Held until the end of the method, because the two atlas pointers are read from the borrowed
  // store.
  const auto store = font_store_.borrow();
  const auto* sdf = store->sdf_atlas_for(key.font_id, key.style);
  const auto* vector = store->vector_atlas_for(key.font_id, key.style);
  if (!sdf || !vector) return;
  // Descent is added, so it is taken as a positive distance below the baseline.
  const float height = sdf->ascent + sdf->descent;
  const float units_per_em = static_cast<float>(vector->meta.units_per_em);
  const float ascender = vector->meta.line_metrics.ascender;
  // Every divisor must be usable, or the glyph scale would become infinite or NaN.
  if (!finite_positive(height) || !finite_positive(sdf->ascent) || !finite_positive(units_per_em) ||
      !finite_positive(ascender)) {
    // A neutral factor, used when the metrics give no meaningful ratio.
    entry->second.size_ratio = 1.0f;
    return;
  }
  // The SDF cap height as a share of its line height, times the vector ascender share over the SDF
  // ascent share. With ascent 40, descent 10 and cap height 35 the height is 50; with an ascender
  // of 900 in 1000 units the ratio is 0.7 x (0.9 / 0.8) = 0.7875.
  const float ratio = (sdf->cap_height / height) * ((ascender / units_per_em) / (sdf->ascent / height));
  // The cap height is not among the values tested above, so a zero, negative or NaN one shows up
  // here and also gives 1.
  entry->second.size_ratio = finite_positive(ratio) ? ratio : 1.0f;
}

}  // namespace quillmere::plugins::text_element
