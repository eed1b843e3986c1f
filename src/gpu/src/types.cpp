/*
 * Maps the GPU enumerations to names, sizes and properties. Texture formats go through one table
 * function, and the public queries each pick a field from its row, so a format is described in a
 * single place. The bind group, readback and validation code relies on these answers for size
 * arithmetic and for telling depth, integer and colour formats apart.
 */
#include "quillmere/gpu/types.hpp"

namespace quillmere::gpu {

// Values outside the enumerators fall through to "WebGPU". The switch has no default label, so
// compilers that warn about unhandled enumerators can still do so.
std::string_view backend_name(BackendCode code) {
  switch (code) {
    case BackendCode::webgpu: return "WebGPU";
    case BackendCode::webgl2: return "WebGL2";
  }
  return "WebGPU";
}

namespace {

// One row of the format table. The initializers below are positional, so reordering these fields
// would silently change the meaning of the four flags.
struct FormatInfo {
  std::string_view name;
  // Bytes per texel. The depth formats carry 0, which texel_block_size turns into an empty
  // optional.
  std::uint32_t block_size;  // 0: none
  bool depth_stencil;
  bool stencil;
  bool srgb;
  bool integer;
};

// Builds the row for a format. The names are string literals, so the views handed out stay valid
// for the whole program. A new enumerator needs a row here, or it is reported as "unknown" with no
// texel size and all flags false.
FormatInfo info(TextureFormat format) {
  switch (format) {
    case TextureFormat::r8unorm: return {"r8unorm", 1, false, false, false, false};
    case TextureFormat::rg8unorm: return {"rg8unorm", 2, false, false, false, false};
    case TextureFormat::rgba8unorm: return {"rgba8unorm", 4, false, false, false, false};
    case TextureFormat::rgba8unorm_srgb: return {"rgba8unorm-srgb", 4, false, false, true, false};
    case TextureFormat::bgra8unorm: return {"bgra8unorm", 4, false, false, false, false};
    case TextureFormat::bgra8unorm_srgb: return {"bgra8unorm-srgb", 4, false, false, true, false};
    case TextureFormat::rgba8uint: return {"rgba8uint", 4, false, false, false, true};
    case TextureFormat::r16float: return {"r16float", 2, false, false, false, false};
    case TextureFormat::rg16float: return {"rg16float", 4, false, false, false, false};
    case TextureFormat::rgba16float: return {"rgba16float", 8, false, false, false, false};
    case TextureFormat::rgba16uint: return {"rgba16uint", 8, false, false, false, true};
    case TextureFormat::r32float: return {"r32float", 4, false, false, false, false};
    case TextureFormat::rg32float: return {"rg32float", 8, false, false, false, false};
    case TextureFormat::rgba32float: return {"rgba32float", 16, false, false, false, false};
    case TextureFormat::r32uint: return {"r32uint", 4, false, false, false, true};
    case TextureFormat::rg32uint: return {"rg32uint", 8, false, false, false, true};
    case TextureFormat::rgba32uint: return {"rgba32uint", 16, false, false, false, true};
    case TextureFormat::r32sint: return {"r32sint", 4, false, false, false, true};
    case TextureFormat::rg32sint: return {"rg32sint", 8, false, false, false, true};
    case TextureFormat::rgba32sint: return {"rgba32sint", 16, false, false, false, true};
    // The three depth rows have block size 0, so read_texture and check_write_texture refuse them
    // for lack of a fixed texel size. Of the three, only depth24plus_stencil8 sets the stencil
    // flag.
    case TextureFormat::depth24plus: return {"depth24plus", 0, true, false, false, false};
    case TextureFormat::depth24plus_stencil8: return {"depth24plus-stencil8", 0, true, true, false, false};
    case TextureFormat::depth32float: return {"depth32float", 0, true, false, false, false};
  }
  return {"unknown", 0, false, false, false, false};
}

}  // namespace

std::string_view to_string(TextureFormat format) { return info(format).name; }

// Turns the table's 0 into nullopt, so callers must handle formats without a size before
// multiplying. For example, rgba16float gives 8 and depth32float gives nothing.
std::optional<std::uint32_t> texel_block_size(TextureFormat format) {
  const auto size = info(format).block_size;
  if (size == 0) return std::nullopt;
  return size;
}

bool is_depth_stencil(TextureFormat format) { return info(format).depth_stencil; }
bool has_stencil(TextureFormat format) { return info(format).stencil; }
bool is_srgb(TextureFormat format) { return info(format).srgb; }
// True for the uint and sint formats. check_render_pipeline uses it to refuse blending, while
// normalized formats such as rgba8unorm count as non-integer.
bool is_integer(TextureFormat format) { return info(format).integer; }

// Size of one attribute in bytes: components times component width, so unorm16x4 is 4 x 2 = 8 and
// float32x3 is 3 x 4 = 12. check_render_pipeline adds this to the attribute offset to test it
// against the stride. A value outside the enumerators counts as 4.
std::uint32_t vertex_format_size(VertexFormat format) {
  switch (format) {
    case VertexFormat::float32:
    case VertexFormat::uint32:
    case VertexFormat::sint32:
    case VertexFormat::unorm8x4:
    case VertexFormat::uint8x4:
    case VertexFormat::snorm8x4:
    case VertexFormat::unorm16x2:
    case VertexFormat::float16x2: return 4;
    case VertexFormat::unorm8x2:
    case VertexFormat::uint8x2: return 2;
    case VertexFormat::float32x2:
    case VertexFormat::uint32x2:
    case VertexFormat::sint32x2:
    case VertexFormat::unorm16x4:
    case VertexFormat::float16x4: return 8;
    case VertexFormat::float32x3:
    case VertexFormat::uint32x3:
    case VertexFormat::sint32x3: return 12;
    case VertexFormat::float32x4:
    case VertexFormat::uint32x4:
    case VertexFormat::sint32x4: return 16;
  }
  return 4;
}

}  // namespace quillmere::gpu

#include "quillmere/gpu/surface.hpp"

namespace quillmere::gpu {

// Names a surface status; a value outside the enumerators reads as "Validation".
std::string_view to_string(SurfaceStatus status) {
  switch (status) {
    case SurfaceStatus::success: return "Success";
    case SurfaceStatus::suboptimal: return "Suboptimal";
    case SurfaceStatus::timeout: return "Timeout";
    case SurfaceStatus::occluded: return "Occluded";
    case SurfaceStatus::outdated: return "Outdated";
    case SurfaceStatus::lost: return "Lost";
    case SurfaceStatus::validation: return "Validation";
  }
  return "Validation";
}

}  // namespace quillmere::gpu
