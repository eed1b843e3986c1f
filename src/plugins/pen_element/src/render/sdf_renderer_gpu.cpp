/*
 * Builds the GPU objects of one stroke renderer in the order they depend on each other: the
 * camera, then the pipeline on the camera's layout, then the preview and the store on that
 * pipeline. Without a device it returns nothing and logs nothing; a failed step is logged and ends
 * the set-up, dropping what was made before.
 */
#include "quillmere/plugins/pen_element/render/sdf_renderer_gpu.hpp"

#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::plugins::pen_element {

std::optional<SdfRendererGpu> make_sdf_renderer_gpu(const renderer::GpuState& gpu, SdfShading shading,
                                                    const SdfStrokeKind& kind, std::string_view camera_prefix,
                                                    spdlog::logger& log, std::string_view who) {
  if (!gpu.device) return std::nullopt;
  auto camera = SdfCamera::create(*gpu.device, camera_prefix);
  if (!camera) {
    log.error("{} camera set-up failed: {}", who, camera.error().message);
    return std::nullopt;
  }
  auto pipeline = create_sdf_pipeline(*gpu.device, shading, camera->layout, gpu.config.format, gpu.sample_count);
  if (!pipeline) {
    log.error("{} pipeline set-up failed: {}", who, pipeline.error().message);
    return std::nullopt;
  }
  auto preview = SdfStrokeGpu::create(*gpu.device, kind, *pipeline);
  if (!preview) {
    log.error("{} preview set-up failed: {}", who, preview.error().message);
    return std::nullopt;
  }
  // The store takes the pipeline here, before the return statement moves it out of its result.
  auto store = std::make_unique<SdfStrokeStore>(kind, *pipeline);
  return SdfRendererGpu{std::move(*camera), std::move(*pipeline), std::move(*preview), std::move(store)};
}

}  // namespace quillmere::plugins::pen_element
