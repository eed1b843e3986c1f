#pragma once

// The WebGPU-shaped GPU layer that every renderer is written against. A `Device` creates the objects, its
// `Queue` writes buffers and textures and runs command buffers, a `CommandEncoder` records render passes and
// copies. Objects are shared handles: a bind group keeps its resources alive, a command buffer the objects
// it uses, so renderers may drop theirs at any time.
//
// Back ends: `gl` (quillmere/gpu/gl.hpp) runs on OpenGL 3.3 core and `null` (quillmere/gpu/null.hpp) only
// records what it is asked. Neither has storage buffers: `Device::supports_storage_buffers` answers false,
// and renderers then take their data-texture paths.
//
// Shaders and bindings (how a renderer writes a shader for the gl back end)
// - A shader module holds named entry points, each one stage with its own GLSL source that begins with
//   `#version 330 core`. The pipeline picks its vertex and fragment entry points by name ("vs_main",
//   "fs_main"), as it would pick WGSL functions. Vertex inputs use `layout(location = N) in`, matching
//   the `shader_location` of the vertex attributes; the fragment output of colour target i is
//   `layout(location = i) out`.
// - GLSL 3.30 has no binding qualifiers, so the module lists how its GLSL names map to WebGPU bindings and
//   the back end sets the binding numbers after linking:
//   * `uniform_blocks`: a `layout(std140) uniform BlockName { ... };` block is bound to (group, binding),
//     a uniform-buffer entry of the pipeline layout. std140 gives WGSL's uniform layout for the records used
//     here (the 160-byte `CameraUniform` has the same offsets in both).
//   * `textures`: a `uniform sampler2D name;` (or usampler2D, isampler2D, sampler2DArray, sampler2DMS)
//     combines the texture entry (group, texture_binding) with the sampler entry (group, sampler_binding).
//     A texture read only with `texelFetch` names no sampler. A WGSL texture sampled with two samplers is
//     declared twice in GLSL, once per pair.
//   Names the linker dropped because the stage does not use them are ignored.
// - Offscreen targets have WebGPU's top-left origin: row 0 of every texture is the top of the picture, for
//   writes, copies, sampling (uv (0, 0) is the top-left texel) and rendering. The back end renders every
//   pass flipped to keep this: it wraps the vertex shader's `main` and negates gl_Position.y (and maps clip
//   depth 0..1 onto GL's -1..1), so shaders write clip coordinates exactly as WGSL would, gl_FragCoord has
//   its origin at the top-left like @builtin(position), and scissor rectangles count rows from the top.
//   Front faces are the WebGPU ones. Copying a target into a window flips once (gl::blit_to_framebuffer).
// - gl_InstanceID does not include `first_instance`; instance-rate attributes do (their offsets are moved).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quillmere/gpu/types.hpp"

namespace quillmere::gpu {

class Device;

class Buffer {
 public:
  virtual ~Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  const std::string& label() const { return descriptor_.label; }
  std::uint64_t size() const { return descriptor_.size; }
  BufferUsage usage() const { return descriptor_.usage; }

 protected:
  explicit Buffer(BufferDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

 private:
  BufferDescriptor descriptor_;
};

class TextureView;

class Texture : public std::enable_shared_from_this<Texture> {
 public:
  virtual ~Texture() = default;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  const TextureDescriptor& descriptor() const { return descriptor_; }
  const std::string& label() const { return descriptor_.label; }
  std::uint32_t width() const { return descriptor_.size.width; }
  std::uint32_t height() const { return descriptor_.size.height; }
  std::uint32_t depth_or_array_layers() const { return descriptor_.size.depth_or_array_layers; }
  std::uint32_t mip_level_count() const { return descriptor_.mip_level_count; }
  std::uint32_t sample_count() const { return descriptor_.sample_count; }
  TextureFormat format() const { return descriptor_.format; }
  TextureUsage usage() const { return descriptor_.usage; }

  // The default view covers every level and layer.
  Result<std::shared_ptr<TextureView>> create_view(const TextureViewDescriptor& descriptor = {});

 protected:
  explicit Texture(TextureDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

 private:
  TextureDescriptor descriptor_;
};

class TextureView {
 public:
  TextureView(std::shared_ptr<Texture> texture, std::string label, std::uint32_t base_mip_level,
              std::uint32_t mip_level_count, std::uint32_t base_array_layer, std::uint32_t array_layer_count)
      : texture_(std::move(texture)),
        label_(std::move(label)),
        base_mip_level_(base_mip_level),
        mip_level_count_(mip_level_count),
        base_array_layer_(base_array_layer),
        array_layer_count_(array_layer_count) {}

  const std::shared_ptr<Texture>& texture() const { return texture_; }
  const std::string& label() const { return label_; }
  std::uint32_t base_mip_level() const { return base_mip_level_; }
  std::uint32_t mip_level_count() const { return mip_level_count_; }
  std::uint32_t base_array_layer() const { return base_array_layer_; }
  std::uint32_t array_layer_count() const { return array_layer_count_; }
  // Size of the view's first level.
  std::uint32_t width() const { return std::max(1u, texture_->width() >> base_mip_level_); }
  std::uint32_t height() const { return std::max(1u, texture_->height() >> base_mip_level_); }

 private:
  std::shared_ptr<Texture> texture_;
  std::string label_;
  std::uint32_t base_mip_level_;
  std::uint32_t mip_level_count_;
  std::uint32_t base_array_layer_;
  std::uint32_t array_layer_count_;
};

class Sampler {
 public:
  virtual ~Sampler() = default;
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;
  const SamplerDescriptor& descriptor() const { return descriptor_; }
  const std::string& label() const { return descriptor_.label; }

 protected:
  explicit Sampler(SamplerDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

 private:
  SamplerDescriptor descriptor_;
};

struct ShaderEntryPoint {
  std::string name;  // "vs_main", "fs_main", ...
  ShaderStage stage = ShaderStage::vertex;
  std::string glsl;  // a whole GLSL 3.30 core program of that stage
};

struct UniformBlockBinding {
  std::string block_name;
  std::uint32_t group = 0;
  std::uint32_t binding = 0;
};

struct TextureSamplerBinding {
  std::string uniform_name;
  std::uint32_t group = 0;
  std::uint32_t texture_binding = 0;
  std::optional<std::uint32_t> sampler_binding;  // none for textures read with texelFetch only
};

struct ShaderModuleDescriptor {
  std::string label;
  std::vector<ShaderEntryPoint> entry_points;
  std::vector<UniformBlockBinding> uniform_blocks;
  std::vector<TextureSamplerBinding> textures;
};

class ShaderModule {
 public:
  virtual ~ShaderModule() = default;
  ShaderModule(const ShaderModule&) = delete;
  ShaderModule& operator=(const ShaderModule&) = delete;
  const ShaderModuleDescriptor& descriptor() const { return descriptor_; }
  const std::string& label() const { return descriptor_.label; }
  const ShaderEntryPoint* entry_point(std::string_view name) const;

 protected:
  explicit ShaderModule(ShaderModuleDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

 private:
  ShaderModuleDescriptor descriptor_;
};

struct BindGroupLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
};

class BindGroupLayout {
 public:
  explicit BindGroupLayout(BindGroupLayoutDescriptor descriptor) : descriptor_(std::move(descriptor)) {}
  const std::string& label() const { return descriptor_.label; }
  const std::vector<BindGroupLayoutEntry>& entries() const { return descriptor_.entries; }
  const BindGroupLayoutEntry* entry(std::uint32_t binding) const;
  // Entries with a dynamic offset, in binding order: the order of set_bind_group's offsets.
  std::vector<std::uint32_t> dynamic_bindings() const;

 private:
  BindGroupLayoutDescriptor descriptor_;
};

struct PipelineLayoutDescriptor {
  std::string label;
  std::vector<std::shared_ptr<BindGroupLayout>> bind_group_layouts;
};

class PipelineLayout {
 public:
  explicit PipelineLayout(PipelineLayoutDescriptor descriptor) : descriptor_(std::move(descriptor)) {}
  const std::string& label() const { return descriptor_.label; }
  const std::vector<std::shared_ptr<BindGroupLayout>>& bind_group_layouts() const {
    return descriptor_.bind_group_layouts;
  }

 private:
  PipelineLayoutDescriptor descriptor_;
};

struct BufferBinding {
  std::shared_ptr<Buffer> buffer;
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> size;  // none: to the end of the buffer
};

using BindingResource = std::variant<BufferBinding, std::shared_ptr<Sampler>, std::shared_ptr<TextureView>>;

struct BindGroupEntry {
  std::uint32_t binding = 0;
  BindingResource resource;
};

struct BindGroupDescriptor {
  std::string label;
  std::shared_ptr<BindGroupLayout> layout;
  std::vector<BindGroupEntry> entries;
};

class BindGroup {
 public:
  explicit BindGroup(BindGroupDescriptor descriptor) : descriptor_(std::move(descriptor)) {}
  const std::string& label() const { return descriptor_.label; }
  const std::shared_ptr<BindGroupLayout>& layout() const { return descriptor_.layout; }
  const std::vector<BindGroupEntry>& entries() const { return descriptor_.entries; }
  const BindGroupEntry* entry(std::uint32_t binding) const;

 private:
  BindGroupDescriptor descriptor_;
};

struct VertexAttribute {
  VertexFormat format = VertexFormat::float32x2;
  std::uint64_t offset = 0;
  std::uint32_t shader_location = 0;
};

struct VertexBufferLayout {
  std::uint64_t array_stride = 0;
  VertexStepMode step_mode = VertexStepMode::vertex;
  std::vector<VertexAttribute> attributes;
};

struct VertexState {
  std::shared_ptr<ShaderModule> module;
  std::string entry_point = "vs_main";
  std::vector<VertexBufferLayout> buffers;
};

struct ColorTargetState {
  TextureFormat format = TextureFormat::rgba8unorm;
  std::optional<BlendState> blend;
  ColorWrite write_mask = ColorWrite::all;
};

struct FragmentState {
  std::shared_ptr<ShaderModule> module;
  std::string entry_point = "fs_main";
  std::vector<ColorTargetState> targets;
};

struct PrimitiveState {
  PrimitiveTopology topology = PrimitiveTopology::triangle_list;
  std::optional<IndexFormat> strip_index_format;
  FrontFace front_face = FrontFace::ccw;
  CullMode cull_mode = CullMode::none;
};

struct DepthStencilState {
  TextureFormat format = TextureFormat::depth24plus_stencil8;
  bool depth_write_enabled = false;
  CompareFunction depth_compare = CompareFunction::always;
  StencilFaceState stencil_front;
  StencilFaceState stencil_back;
  std::uint32_t stencil_read_mask = 0xffffffffu;
  std::uint32_t stencil_write_mask = 0xffffffffu;
  std::int32_t depth_bias = 0;
  float depth_bias_slope_scale = 0.0f;
  float depth_bias_clamp = 0.0f;
};

struct MultisampleState {
  std::uint32_t count = 1;
  std::uint32_t mask = 0xffffffffu;
  bool alpha_to_coverage_enabled = false;
};

struct RenderPipelineDescriptor {
  std::string label;
  std::shared_ptr<PipelineLayout> layout;  // required: layouts are never derived from the shaders
  VertexState vertex;
  PrimitiveState primitive;
  std::optional<DepthStencilState> depth_stencil;
  MultisampleState multisample;
  std::optional<FragmentState> fragment;
};

class RenderPipeline {
 public:
  virtual ~RenderPipeline() = default;
  RenderPipeline(const RenderPipeline&) = delete;
  RenderPipeline& operator=(const RenderPipeline&) = delete;
  const RenderPipelineDescriptor& descriptor() const { return descriptor_; }
  const std::string& label() const { return descriptor_.label; }

 protected:
  explicit RenderPipeline(RenderPipelineDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

 private:
  RenderPipelineDescriptor descriptor_;
};

struct RenderPassColorAttachment {
  std::shared_ptr<TextureView> view;
  std::shared_ptr<TextureView> resolve_target;  // for a multisampled view
  LoadOp load_op = LoadOp::clear;
  StoreOp store_op = StoreOp::store;
  Color clear_value;
};

struct RenderPassDepthStencilAttachment {
  std::shared_ptr<TextureView> view;
  LoadOp depth_load_op = LoadOp::clear;
  StoreOp depth_store_op = StoreOp::store;
  float depth_clear_value = 1.0f;
  bool depth_read_only = false;
  LoadOp stencil_load_op = LoadOp::clear;
  StoreOp stencil_store_op = StoreOp::store;
  std::uint32_t stencil_clear_value = 0;
  bool stencil_read_only = false;
};

struct RenderPassDescriptor {
  std::string label;
  std::vector<RenderPassColorAttachment> color_attachments;
  std::optional<RenderPassDepthStencilAttachment> depth_stencil_attachment;
};

struct ImageCopyTexture {
  std::shared_ptr<Texture> texture;
  std::uint32_t mip_level = 0;
  Origin3d origin;
  TextureAspect aspect = TextureAspect::all;
};

struct ImageCopyBuffer {
  std::shared_ptr<Buffer> buffer;
  TextureDataLayout layout;  // bytes_per_row must be a multiple of 256
};

}  // namespace quillmere::gpu

#include "quillmere/gpu/commands.hpp"

namespace quillmere::gpu {

class Queue {
 public:
  virtual ~Queue() = default;

  // Takes effect before any command buffer submitted afterwards. Offsets and sizes are multiples of 4.
  virtual Result<void> write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data) = 0;
  // Rows of `data` are `layout.bytes_per_row` apart (a whole number of texels, at least one row of `size`).
  virtual Result<void> write_texture(const ImageCopyTexture& destination, std::span<const std::byte> data,
                                     const TextureDataLayout& layout, const Extent3d& size) = 0;
  // Runs the command buffers in order; the first failure ends the submission and is returned.
  virtual Result<void> submit(std::vector<CommandBuffer> command_buffers) = 0;
};

class Device {
 public:
  virtual ~Device() = default;

  virtual std::shared_ptr<Queue> queue() = 0;
  // The identity renderers choose their paths by: the gl back end reports WebGL2, without storage buffers.
  virtual BackendCode backend_code() const = 0;
  virtual bool supports_storage_buffers() const = 0;
  virtual std::uint32_t max_texture_dimension_2d() const = 0;
  // The largest storage buffer one binding may cover, in bytes; 0 on a back end without storage buffers.
  virtual std::uint64_t max_storage_buffer_binding_size() const = 0;

  virtual Result<std::shared_ptr<Buffer>> create_buffer(const BufferDescriptor& descriptor) = 0;
  virtual Result<std::shared_ptr<Texture>> create_texture(const TextureDescriptor& descriptor) = 0;
  virtual Result<std::shared_ptr<Sampler>> create_sampler(const SamplerDescriptor& descriptor) = 0;
  virtual Result<std::shared_ptr<ShaderModule>> create_shader_module(const ShaderModuleDescriptor& descriptor) = 0;
  virtual Result<std::shared_ptr<RenderPipeline>> create_render_pipeline(
      const RenderPipelineDescriptor& descriptor) = 0;

  Result<std::shared_ptr<BindGroupLayout>> create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor);
  Result<std::shared_ptr<PipelineLayout>> create_pipeline_layout(const PipelineLayoutDescriptor& descriptor);
  Result<std::shared_ptr<BindGroup>> create_bind_group(const BindGroupDescriptor& descriptor);
  // A buffer filled with `contents` (its size, rounded up to a multiple of 4); usage gains copy_dst.
  Result<std::shared_ptr<Buffer>> create_buffer_init(const std::string& label, BufferUsage usage,
                                                     std::span<const std::byte> contents);
  std::unique_ptr<CommandEncoder> create_command_encoder(std::string label = {});

  // Reads a buffer made with map_read usage, after the submissions that wrote it.
  virtual Result<std::vector<std::byte>> read_buffer(const Buffer& buffer, std::uint64_t offset,
                                                     std::uint64_t size) = 0;

 protected:
  // Hooks that let a back end see the objects that need no back-end state (the null back end records them).
  virtual void on_bind_group_layout_created(const BindGroupLayout&) {}
  virtual void on_pipeline_layout_created(const PipelineLayout&) {}
  virtual void on_bind_group_created(const BindGroup&) {}
  virtual void on_command_encoder_created(const std::string&) {}
};

template <typename T>
std::span<const std::byte> as_bytes_of(const T& value) {
  return std::as_bytes(std::span<const T, 1>(&value, 1));
}

}  // namespace quillmere::gpu
