#pragma once

// What the two distance-field stroke renderers (pen and highlighter) make at init: their own camera, the
// pipeline of their shading, the state of the stroke being drawn and the store of finished strokes.

#include <memory>
#include <optional>
#include <string_view>

#include "quillmere/plugins/pen_element/render/sdf_pipeline.hpp"
#include "quillmere/plugins/pen_element/render/sdf_stroke.hpp"
#include "quillmere/plugins/pen_element/render/sdf_stroke_store.hpp"

namespace spdlog {
class logger;
}

namespace quillmere::renderer {
struct GpuState;
}

namespace quillmere::plugins::pen_element {

struct SdfRendererGpu {
  SdfCamera camera;
  std::shared_ptr<const SdfPipeline> pipeline;
  SdfStrokeGpu preview;
  std::unique_ptr<SdfStrokeStore> store;
};

// Makes them on the state's device for `shading` and `kind`, the camera labelled after `camera_prefix`. A
// failure is logged to `log` as "<who> camera set-up failed: …" (likewise "pipeline" and "preview") and
// gives nothing; so does a state without a device, silently.
std::optional<SdfRendererGpu> make_sdf_renderer_gpu(const renderer::GpuState& gpu, SdfShading shading,
                                                    const SdfStrokeKind& kind, std::string_view camera_prefix,
                                                    spdlog::logger& log, std::string_view who);

}  // namespace quillmere::plugins::pen_element
