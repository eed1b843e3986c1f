#pragma once

// Plain records and enumerations of the GPU layer. They follow WebGPU's descriptors, so a renderer written
// from a WebGPU description maps onto them field by field.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quillmere::gpu {

struct GpuError {
  std::string message;
  friend bool operator==(const GpuError&, const GpuError&) = default;
};

template <typename T>
using Result = std::expected<T, GpuError>;

inline std::unexpected<GpuError> gpu_error(std::string message) { return std::unexpected(GpuError{std::move(message)}); }

// Bit sets of an enumeration: `a | b`, and `has(set, bit)`.
template <typename E>
  requires std::is_enum_v<E>
struct FlagsOf : std::false_type {};

template <typename E>
  requires FlagsOf<E>::value
constexpr E operator|(E a, E b) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(a) | static_cast<U>(b));
}

template <typename E>
  requires FlagsOf<E>::value
constexpr bool has(E set, E bit) {
  using U = std::underlying_type_t<E>;
  return (static_cast<U>(set) & static_cast<U>(bit)) != 0;
}

// The identity a renderer reads to choose between storage buffers and data textures; the codes are the
// render context's back-end codes and the names those written in logs.
enum class BackendCode : std::uint8_t { webgpu = 0, webgl2 = 1 };
std::string_view backend_name(BackendCode code);

enum class BufferUsage : std::uint32_t {
  none = 0,
  map_read = 1u << 0,
  map_write = 1u << 1,
  copy_src = 1u << 2,
  copy_dst = 1u << 3,
  index = 1u << 4,
  vertex = 1u << 5,
  uniform = 1u << 6,
  storage = 1u << 7,
  indirect = 1u << 8,
};
template <>
struct FlagsOf<BufferUsage> : std::true_type {};

enum class TextureUsage : std::uint32_t {
  none = 0,
  copy_src = 1u << 0,
  copy_dst = 1u << 1,
  texture_binding = 1u << 2,
  storage_binding = 1u << 3,
  render_attachment = 1u << 4,
};
template <>
struct FlagsOf<TextureUsage> : std::true_type {};

enum class ShaderStage : std::uint32_t { none = 0, vertex = 1u << 0, fragment = 1u << 1, compute = 1u << 2 };
template <>
struct FlagsOf<ShaderStage> : std::true_type {};

enum class ColorWrite : std::uint32_t {
  none = 0,
  red = 1u << 0,
  green = 1u << 1,
  blue = 1u << 2,
  alpha = 1u << 3,
  all = 0xfu,
};
template <>
struct FlagsOf<ColorWrite> : std::true_type {};

// Colours are encoded once, by whoever wrote them: the codecs give sRGB values ("#E91E63"), shaders pass
// them through and blend them as they are, and the board's targets, the drag cache and every texture of
// authored pixels (icons, pictures) are plain unorm formats, so nothing converts on write or on sampling.
// The window blit copies such a target unchanged; it re-encodes only a target that is itself sRGB, whose
// texels it reads back as linear. A renderer that draws into an sRGB format would encode a second time and
// wash every colour out.
enum class TextureFormat : std::uint8_t {
  r8unorm,
  rg8unorm,
  rgba8unorm,
  rgba8unorm_srgb,
  bgra8unorm,
  bgra8unorm_srgb,
  rgba8uint,
  r16float,
  rg16float,
  rgba16float,
  rgba16uint,
  r32float,
  rg32float,
  rgba32float,
  r32uint,
  rg32uint,
  rgba32uint,
  r32sint,
  rg32sint,
  rgba32sint,
  depth24plus,
  depth24plus_stencil8,
  depth32float,
};

// WebGPU's name of the format ("rgba8unorm-srgb", "depth24plus-stencil8").
std::string_view to_string(TextureFormat format);
// Bytes of one texel in copies and writes; none for the depth formats, whose copy size is not fixed.
std::optional<std::uint32_t> texel_block_size(TextureFormat format);
bool is_depth_stencil(TextureFormat format);
bool has_stencil(TextureFormat format);
bool is_srgb(TextureFormat format);
bool is_integer(TextureFormat format);

enum class TextureDimension : std::uint8_t { d2 };
enum class TextureViewDimension : std::uint8_t { d2, d2_array };
enum class TextureAspect : std::uint8_t { all, stencil_only, depth_only };

struct Extent3d {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t depth_or_array_layers = 1;
  friend bool operator==(const Extent3d&, const Extent3d&) = default;
};

struct Origin3d {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t z = 0;
};

struct Color {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 0.0;
  friend bool operator==(const Color&, const Color&) = default;
};

struct BufferDescriptor {
  std::string label;
  std::uint64_t size = 0;
  BufferUsage usage = BufferUsage::none;
};

struct TextureDescriptor {
  std::string label;
  Extent3d size;
  std::uint32_t mip_level_count = 1;
  std::uint32_t sample_count = 1;
  TextureDimension dimension = TextureDimension::d2;
  TextureFormat format = TextureFormat::rgba8unorm;
  TextureUsage usage = TextureUsage::none;
};

// A view selects mip levels and array layers of its texture. Render attachments use the first level and
// layer of the view; sampling uses its level range.
struct TextureViewDescriptor {
  std::string label;
  std::uint32_t base_mip_level = 0;
  std::optional<std::uint32_t> mip_level_count;  // none: up to the last level
  std::uint32_t base_array_layer = 0;
  std::optional<std::uint32_t> array_layer_count;  // none: up to the last layer
};

enum class AddressMode : std::uint8_t { clamp_to_edge, repeat, mirror_repeat };
enum class FilterMode : std::uint8_t { nearest, linear };
enum class CompareFunction : std::uint8_t {
  never,
  less,
  equal,
  less_equal,
  greater,
  not_equal,
  greater_equal,
  always,
};

struct SamplerDescriptor {
  std::string label;
  AddressMode address_mode_u = AddressMode::clamp_to_edge;
  AddressMode address_mode_v = AddressMode::clamp_to_edge;
  AddressMode address_mode_w = AddressMode::clamp_to_edge;
  FilterMode mag_filter = FilterMode::nearest;
  FilterMode min_filter = FilterMode::nearest;
  FilterMode mipmap_filter = FilterMode::nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  std::optional<CompareFunction> compare;
  std::uint16_t max_anisotropy = 1;
};

enum class BindingType : std::uint8_t { uniform_buffer, storage_buffer, read_only_storage_buffer, sampler, texture };
enum class SamplerBindingType : std::uint8_t { filtering, non_filtering, comparison };
enum class TextureSampleType : std::uint8_t { float_filterable, float_unfilterable, depth, sint, uint };

struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  ShaderStage visibility = ShaderStage::none;
  BindingType type = BindingType::uniform_buffer;
  // buffers
  bool has_dynamic_offset = false;
  std::uint64_t min_binding_size = 0;
  // samplers
  SamplerBindingType sampler_type = SamplerBindingType::filtering;
  // textures
  TextureSampleType sample_type = TextureSampleType::float_filterable;
  TextureViewDimension view_dimension = TextureViewDimension::d2;
  bool multisampled = false;
};

enum class VertexFormat : std::uint8_t {
  float32,
  float32x2,
  float32x3,
  float32x4,
  uint32,
  uint32x2,
  uint32x3,
  uint32x4,
  sint32,
  sint32x2,
  sint32x3,
  sint32x4,
  unorm8x2,
  unorm8x4,
  uint8x2,
  uint8x4,
  snorm8x4,
  unorm16x2,
  unorm16x4,
  float16x2,
  float16x4,
};
std::uint32_t vertex_format_size(VertexFormat format);

enum class VertexStepMode : std::uint8_t { vertex, instance };
enum class IndexFormat : std::uint8_t { uint16, uint32 };
enum class PrimitiveTopology : std::uint8_t { point_list, line_list, line_strip, triangle_list, triangle_strip };
enum class FrontFace : std::uint8_t { ccw, cw };
enum class CullMode : std::uint8_t { none, front, back };

enum class BlendFactor : std::uint8_t {
  zero,
  one,
  src,
  one_minus_src,
  src_alpha,
  one_minus_src_alpha,
  dst,
  one_minus_dst,
  dst_alpha,
  one_minus_dst_alpha,
  src_alpha_saturated,
  constant,
  one_minus_constant,
};
enum class BlendOperation : std::uint8_t { add, subtract, reverse_subtract, min, max };

struct BlendComponent {
  BlendOperation operation = BlendOperation::add;
  BlendFactor src_factor = BlendFactor::one;
  BlendFactor dst_factor = BlendFactor::zero;
};

struct BlendState {
  BlendComponent color;
  BlendComponent alpha;

  // source × 1 + destination × (1 − source alpha), for colour and alpha alike
  static constexpr BlendState premultiplied_alpha() {
    constexpr BlendComponent over{BlendOperation::add, BlendFactor::one, BlendFactor::one_minus_src_alpha};
    return {over, over};
  }
  static constexpr BlendState alpha_blending() {
    return {{BlendOperation::add, BlendFactor::src_alpha, BlendFactor::one_minus_src_alpha},
            {BlendOperation::add, BlendFactor::one, BlendFactor::one_minus_src_alpha}};
  }
};

enum class StencilOperation : std::uint8_t {
  keep,
  zero,
  replace,
  invert,
  increment_clamp,
  decrement_clamp,
  increment_wrap,
  decrement_wrap,
};

struct StencilFaceState {
  CompareFunction compare = CompareFunction::always;
  StencilOperation fail_op = StencilOperation::keep;
  StencilOperation depth_fail_op = StencilOperation::keep;
  StencilOperation pass_op = StencilOperation::keep;
};

enum class LoadOp : std::uint8_t { clear, load };
enum class StoreOp : std::uint8_t { store, discard };

struct TextureDataLayout {
  std::uint64_t offset = 0;
  std::optional<std::uint32_t> bytes_per_row;   // needed when more than one row is copied
  std::optional<std::uint32_t> rows_per_image;  // needed when more than one layer is copied
};

enum class PresentMode : std::uint8_t { fifo = 0, fifo_relaxed, immediate, mailbox, auto_vsync, auto_no_vsync };
enum class CompositeAlphaMode : std::uint8_t { auto_mode = 0, opaque, pre_multiplied, post_multiplied, inherit };

// How a presentation surface (or the offscreen target that stands in for one) is configured.
struct SurfaceConfiguration {
  TextureUsage usage = TextureUsage::render_attachment;
  TextureFormat format = TextureFormat::rgba8unorm;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PresentMode present_mode = PresentMode::fifo;
  std::uint32_t desired_maximum_frame_latency = 2;
  CompositeAlphaMode alpha_mode = CompositeAlphaMode::auto_mode;
  std::vector<TextureFormat> view_formats;
};

}  // namespace quillmere::gpu
