/*
 * Builds the GPU objects that animations are drawn with: the layout of a document's geometry
 * bindings, the render pipeline and the first instance buffer. One flag, data_texture_mode, picks
 * both the geometry layout and the fragment shader, and the two must agree or the pipeline does
 * not match its bindings. Creation stops at the first failing device call and hands its error on,
 * so a caller gets either a complete state or none.
 */
#include "render/animation_pipeline.hpp"

#include "render/animation_gpu_records.hpp"
#include "render/animation_shader.hpp"

namespace quillmere::plugins::animation {
namespace {

// Visible to the fragment stage only, so a vertex shader that needs one of the geometry bindings
// would need a wider visibility here.
gpu::BindGroupLayoutEntry fragment_entry(std::uint32_t binding, gpu::BindingType type) {
  gpu::BindGroupLayoutEntry entry;
  entry.binding = binding;
  entry.visibility = gpu::ShaderStage::fragment;
  entry.type = type;
  return entry;
}

gpu::BindGroupLayoutEntry texture_entry(std::uint32_t binding, gpu::TextureSampleType sample_type) {
  gpu::BindGroupLayoutEntry entry = fragment_entry(binding, gpu::BindingType::texture);
  entry.sample_type = sample_type;
  return entry;
}

// The buffer advances once per instance, so all six vertices of a quad see the same record. The
// stride is the full 32 bytes, although the trailing padding is not exposed as an attribute.
// Locations 1 to 4 must match the vertex shader's inputs.
gpu::VertexBufferLayout instance_layout() {
  return {sizeof(SdfAnimationInstance),
          gpu::VertexStepMode::instance,
          {{gpu::VertexFormat::float32x2, offsetof(SdfAnimationInstance, offset), 1},
           {gpu::VertexFormat::float32x2, offsetof(SdfAnimationInstance, size), 2},
           {gpu::VertexFormat::uint32, offsetof(SdfAnimationInstance, frame_index), 3},
           {gpu::VertexFormat::float32, offsetof(SdfAnimationInstance, rotation), 4}}};
}

// Depth always passes and is never written, and the zero masks keep the stencil unchanged, so
// overlapping animations are layered by draw order alone. The format is still declared because a
// pipeline has to match the depth attachment of the pass it is used in.
gpu::DepthStencilState board_depth_state() {
  gpu::DepthStencilState depth;
  depth.format = gpu::TextureFormat::depth24plus_stencil8;
  depth.depth_write_enabled = false;
  depth.depth_compare = gpu::CompareFunction::always;
  depth.stencil_read_mask = 0;
  depth.stencil_write_mask = 0;
  return depth;
}

}  // namespace

// Binding 0 is the uniform buffer in both modes, and bindings 1 to 4 carry the data lists under
// the same numbers, as textures or as read-only storage buffers. A document's bind group has to
// supply the kind of resource chosen here.
gpu::BindGroupLayoutDescriptor geometry_layout_descriptor(bool data_texture_mode) {
  using gpu::BindingType;
  using gpu::TextureSampleType;
  gpu::BindGroupLayoutDescriptor descriptor{"animation-sdf-bind-group-layout", {fragment_entry(0, BindingType::uniform_buffer)}};
  if (data_texture_mode) {
    // Unfilterable float means the texture can be read texel by texel but not through a filtering
    // sampler. The integer kinds below differ in signedness, which must match the texture formats
    // bound to them.
    descriptor.entries.push_back(texture_entry(1, TextureSampleType::float_unfilterable));
    descriptor.entries.push_back(texture_entry(2, TextureSampleType::uint));
    descriptor.entries.push_back(texture_entry(3, TextureSampleType::sint));
    descriptor.entries.push_back(texture_entry(4, TextureSampleType::uint));
  } else {
    for (std::uint32_t binding = 1; binding <= 4; ++binding) {
      descriptor.entries.push_back(fragment_entry(binding, BindingType::read_only_storage_buffer));
    }
  }
  return descriptor;
}

gpu::Result<std::shared_ptr<gpu::RenderPipeline>> create_animation_sdf_pipeline(
    gpu::Device& device, std::shared_ptr<gpu::BindGroupLayout> camera_layout,
    std::shared_ptr<gpu::BindGroupLayout> geometry_layout, gpu::TextureFormat color_format, std::uint32_t sample_count,
    bool data_texture_mode) {
  auto vertex_module = device.create_shader_module(vertex_shader_descriptor());
  if (!vertex_module) return std::unexpected(vertex_module.error());
  auto fragment_module = device.create_shader_module(fragment_shader_descriptor(data_texture_mode));
  if (!fragment_module) return std::unexpected(fragment_module.error());
  // The order sets the group numbers: the camera becomes group 0 and the geometry group 1, as draw
  // binds them.
  auto layout = device.create_pipeline_layout(
      {"animation-sdf-pipeline-layout", {std::move(camera_layout), std::move(geometry_layout)}});
  if (!layout) return std::unexpected(layout.error());

  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = "animation-sdf-pipeline";
  descriptor.layout = *layout;
  descriptor.vertex = {*vertex_module, "vs_main", {instance_layout()}};
  // Without culling, the winding of a quad's triangles does not decide whether it shows.
  descriptor.primitive = {gpu::PrimitiveTopology::triangle_list, std::nullopt, gpu::FrontFace::ccw, gpu::CullMode::none};
  descriptor.depth_stencil = board_depth_state();
  // The sample count, like the colour format below, must equal that of the pass the pipeline draws
  // in.
  descriptor.multisample = {sample_count, 0xffffffffu, false};
  // Premultiplied blending expects the shader to output colour already multiplied by alpha:
  // half-opaque white is (0.5, 0.5, 0.5, 0.5), not (1, 1, 1, 0.5).
  descriptor.fragment = gpu::FragmentState{
      *fragment_module, "fs_main", {{color_format, gpu::BlendState::premultiplied_alpha(), gpu::ColorWrite::all}}};
  return device.create_render_pipeline(descriptor);
}

gpu::Result<AnimationPipelineState> create_animation_pipeline(gpu::Device& device,
                                                              std::shared_ptr<gpu::BindGroupLayout> camera_layout,
                                                              gpu::TextureFormat color_format,
                                                              std::uint32_t sample_count, bool data_texture_mode) {
  auto geometry_layout = device.create_bind_group_layout(geometry_layout_descriptor(data_texture_mode));
  if (!geometry_layout) return std::unexpected(geometry_layout.error());
  // Only a starting size: rebuild_instances swaps in a larger buffer when the list outgrows it. It
  // needs copy_dst because the instances arrive through queue writes.
  auto instances = device.create_buffer({"animation-sdf-instance-buffer",
                                         initial_instance_capacity * sizeof(SdfAnimationInstance),
                                         gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!instances) return std::unexpected(instances.error());
  // The geometry layout is passed as a shared copy, not moved, because the state keeps it too.
  auto pipeline = create_animation_sdf_pipeline(device, std::move(camera_layout), *geometry_layout, color_format,
                                                sample_count, data_texture_mode);
  if (!pipeline) return std::unexpected(pipeline.error());

  AnimationPipelineState state;
  state.pipeline = std::move(*pipeline);
  state.geometry_layout = std::move(*geometry_layout);
  state.instance_buffer = std::move(*instances);
  state.data_texture_mode = data_texture_mode;
  return state;
}

}  // namespace quillmere::plugins::animation
