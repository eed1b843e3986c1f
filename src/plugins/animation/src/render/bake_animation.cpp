/*
 * Bakes a parsed animation into flat arrays of curve points, paths, frames and grid words, then
 * uploads them and ties them into one bind group for the shader. The pipeline's mode decides both
 * the bake limits and the form of the upload, either storage buffers or data textures, and the two
 * must agree with the pipeline's bind group layout. Limits reached while baking are only logged,
 * and what fits is still uploaded. A GPU error ends the work with an animation of zero frames, so
 * the caller gets a usable value rather than an error.
 */
#include <cstring>
#include <vector>

#include "quillmere/utils/log.hpp"
#include "render/animation_gpu_records.hpp"
#include "render/animation_pipeline.hpp"
#include "render/frame_bake.hpp"

namespace quillmere::plugins::animation {
namespace {

constexpr std::string_view bake_log_target = "quillmere_plugin_animation::plugin";

template <typename Record>
std::span<const std::byte> bytes_of(const std::vector<Record>& records) {
  // The span borrows the vector's memory, so the vector must outlive it; the callers here pass
  // members of a BakedFrames that stays alive through the upload.
  return std::as_bytes(std::span(records));
}

// `records` as 16-byte texels: a path record is three of them.
template <typename Texel, typename Record>
std::vector<Texel> as_texels(const std::vector<Record>& records) {
  // A record must fill whole texels, or the size computed below would round down and the copy
  // would run past the end. A 48-byte record in 16-byte texels gives a factor of 3, so 5 records
  // become 15 texels.
  static_assert(sizeof(Record) % sizeof(Texel) == 0);
  std::vector<Texel> texels(records.size() * (sizeof(Record) / sizeof(Texel)));
  // An empty vector may hand out a null pointer, which memcpy does not accept even for a length of
  // zero.
  if (!records.empty()) std::memcpy(texels.data(), records.data(), records.size() * sizeof(Record));
  return texels;
}

// Uploads the four arrays one by one and stops at the first error, which it passes on; the buffers
// already made are then dropped with their local results. The record bytes go up unchanged, as the
// std430 blocks read them in place.
gpu::Result<StorageGeometry> upload_storage(gpu::Device& device, const BakedFrames& baked) {
  const auto buffer = [&device](const char* label, std::span<const std::byte> bytes) {
    return device.create_buffer_init(label, gpu::BufferUsage::storage, bytes);
  };
  auto curves = buffer("animation-sdf-curves-buffer", bytes_of(baked.points));
  if (!curves) return std::unexpected(curves.error());
  auto paths = buffer("animation-sdf-paths-buffer", bytes_of(baked.paths));
  if (!paths) return std::unexpected(paths.error());
  auto frames = buffer("animation-sdf-frames-buffer", bytes_of(baked.frames));
  if (!frames) return std::unexpected(frames.error());
  auto grid = buffer("animation-sdf-grid-buffer", bytes_of(baked.grid));
  if (!grid) return std::unexpected(grid.error());
  return StorageGeometry{std::move(*curves), std::move(*paths), std::move(*frames), std::move(*grid)};
}

gpu::Result<TextureGeometry> upload_textures(gpu::Device& device, gpu::Queue& queue, const BakedFrames& baked) {
  // The points are copied as raw bytes into the element type the upload takes, which holds only
  // while Vec2 is exactly two packed floats.
  static_assert(sizeof(std::array<float, 2>) == sizeof(Vec2));
  std::vector<std::array<float, 2>> points(baked.points.size());
  if (!points.empty()) std::memcpy(points.data(), baked.points.data(), points.size() * sizeof(Vec2));
  auto curves = renderer::upload_data_texture_f32x2(device, queue, "animation-sdf-curves-tex", points);
  if (!curves) return std::unexpected(curves.error());
  auto paths = renderer::upload_data_texture_u32x4(device, queue, "animation-sdf-paths-tex",
                                                   as_texels<std::array<std::uint32_t, 4>>(baked.paths));
  if (!paths) return std::unexpected(paths.error());
  // The upload was given three texels per path, so the count is set back to path records: 5 paths
  // take 15 texels but count as 5.
  paths->count = static_cast<std::uint32_t>(baked.paths.size());
  auto frames = renderer::upload_data_texture_i32x4(device, queue, "animation-sdf-frames-tex",
                                                    as_texels<std::array<std::int32_t, 4>>(baked.frames));
  if (!frames) return std::unexpected(frames.error());
  auto grid = renderer::upload_data_texture_u32(device, queue, "animation-sdf-grid-tex", baked.grid);
  if (!grid) return std::unexpected(grid.error());
  return TextureGeometry{std::move(*curves), std::move(*paths), std::move(*frames), std::move(*grid)};
}

// Both modes use the same numbering: 0 for the uniform block, then curves, paths, frames and grid
// at 1 to 4. These numbers must stay in step with the shader's storage bindings and its texture
// list, because a swap would make the shader read one array as another.
std::vector<gpu::BindGroupEntry> geometry_entries(const std::shared_ptr<gpu::Buffer>& uniform,
                                                  const std::variant<StorageGeometry, TextureGeometry>& geometry) {
  std::vector<gpu::BindGroupEntry> entries{{0, gpu::BufferBinding{uniform, 0, std::nullopt}}};
  if (const auto* storage = std::get_if<StorageGeometry>(&geometry)) {
    entries.push_back({1, gpu::BufferBinding{storage->curves, 0, std::nullopt}});
    entries.push_back({2, gpu::BufferBinding{storage->paths, 0, std::nullopt}});
    entries.push_back({3, gpu::BufferBinding{storage->frames, 0, std::nullopt}});
    entries.push_back({4, gpu::BufferBinding{storage->grid, 0, std::nullopt}});
  } else {
    const auto& textures = std::get<TextureGeometry>(geometry);
    entries.push_back({1, textures.curves.view});
    entries.push_back({2, textures.paths.view});
    entries.push_back({3, textures.frames.view});
    entries.push_back({4, textures.grid.view});
  }
  return entries;
}

// The three conditions are independent, so one file can give up to three warnings. None of them
// stops the upload.
void log_limits(const BakedFrames& baked, std::string_view file_path) {
  auto& log = utils::logger(bake_log_target);
  if (baked.hit_limit) {
    log.warn("[animation] {}: baked {} of its {} frames, the most that fit", file_path, baked.frame_count,
             baked.frames_in_range);
  }
  if (baked.over_frame_budget) {
    log.warn("[animation] {}: frames hold more paths than a frame may draw; the rest of them is left out", file_path);
  }
  if (baked.corrupt_records > 0) {
    log.warn("[animation] {}: {} path records pointed outside their frame and draw nothing", file_path,
             baked.corrupt_records);
  }
}

}  // namespace

LoadedAnimation bake_animation(const lottie::ParsedAnimation& document, const AnimationPipelineState& pipeline_state,
                               gpu::Device& device, gpu::Queue& queue, std::string_view file_path) {
  // The size of a data texture is bound by the device's largest 2D texture side, that of a storage
  // buffer by its largest binding, so each mode derives its limits from a different device value.
  const BakeLimits limits = pipeline_state.data_texture_mode
                                ? data_texture_bake_limits(device.max_texture_dimension_2d())
                                : storage_bake_limits(device.max_storage_buffer_binding_size());
  const BakedFrames baked = bake_frames(document, limits);
  log_limits(baked, file_path);

  LoadedAnimation loaded;
  loaded.composition_width = document.width;
  loaded.composition_height = document.height;
  // Every failure path returns through this. It keeps the composition size, sets the frame count
  // to zero and moves the result out, so the caller must return at once and not touch loaded
  // again. The move is explicit because a variable captured by reference would otherwise be
  // copied.
  const auto refused = [&](const gpu::GpuError& error) {
    utils::logger(bake_log_target).warn("[animation] {}: the GPU refused the baked frames: {}", file_path, error.message);
    loaded.frame_count = 0;
    return std::move(loaded);
  };

  SdfUniforms uniforms;
  uniforms.composition_size = {document.width, document.height};
  // copy_dst lets the uniform block be rewritten after creation; only the composition size is set
  // here, and the other fields keep the defaults of SdfUniforms.
  auto uniform = device.create_buffer_init("animation-sdf-composition-uniform-buffer",
                                           gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst,
                                           gpu::as_bytes_of(uniforms));
  if (!uniform) return refused(uniform.error());
  loaded.uniform_buffer = std::move(*uniform);

  if (pipeline_state.data_texture_mode) {
    auto textures = upload_textures(device, queue, baked);
    if (!textures) return refused(textures.error());
    loaded.geometry = std::move(*textures);
  } else {
    auto buffers = upload_storage(device, baked);
    if (!buffers) return refused(buffers.error());
    loaded.geometry = std::move(*buffers);
  }
  // Comes after the uploads because its entries refer to the uniform buffer and geometry already
  // stored in loaded.
  auto bind_group = device.create_bind_group({"animation-sdf-bind-group", pipeline_state.geometry_layout,
                                              geometry_entries(loaded.uniform_buffer, loaded.geometry)});
  if (!bind_group) return refused(bind_group.error());
  loaded.bind_group = std::move(*bind_group);
  // Set last, so a non-zero count means that the buffers and the bind group all exist.
  loaded.frame_count = baked.frame_count;
  return loaded;
}

}  // namespace quillmere::plugins::animation
