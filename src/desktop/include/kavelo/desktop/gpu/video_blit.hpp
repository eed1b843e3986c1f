#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "quillmere/gpu/device.hpp"

namespace kavelo::app {
struct VideoFrame;
}

namespace kavelo::desktop {

// The pipeline states of the primitives a GL widget draws, one per primitive type, living as long as the
// widget's device. What a primitive keeps here is its own business; it finds it again by its type.
class PrimitivePipelines {
 public:
  template <typename Primitive>
  bool contains() const {
    return states_.contains(std::type_index(typeid(Primitive)));
  }
  template <typename Primitive>
  void insert(std::any state) {
    states_.insert_or_assign(std::type_index(typeid(Primitive)), std::move(state));
  }
  // The state stored for the primitive, of whatever type it was stored with; null when there is none.
  template <typename Primitive>
  std::any* find() {
    const auto found = states_.find(std::type_index(typeid(Primitive)));
    return found == states_.end() ? nullptr : &found->second;
  }

 private:
  std::unordered_map<std::type_index, std::any> states_;
};

// What the video blit keeps between frames: its pipeline, and the texture of the last picture uploaded
// with the picture it came from.
struct VideoBlitPipeline {
  std::shared_ptr<quillmere::gpu::BindGroupLayout> layout;          // "video_blit_layout"
  std::shared_ptr<quillmere::gpu::Sampler> sampler;                 // "video_blit_sampler"
  std::shared_ptr<quillmere::gpu::ShaderModule> shader;             // "video_blit_shader"
  std::shared_ptr<quillmere::gpu::PipelineLayout> pipeline_layout;  // "video_blit_pipeline_layout"
  std::shared_ptr<quillmere::gpu::RenderPipeline> pipeline;         // "video_blit_pipeline"
  std::shared_ptr<quillmere::gpu::Texture> texture;                 // "video_tex", none before a picture
  std::shared_ptr<quillmere::gpu::BindGroup> bind;                  // "video_blit_bind"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The picture in the texture, held so that a new picture is never taken for it.
  std::shared_ptr<const app::VideoFrame> uploaded;
  std::uint64_t uploaded_generation = 0;
  std::uint64_t uploads = 0;
  std::uint64_t textures_made = 0;
};

// A rectangle of the target in physical pixels, rows from the top.
struct BlitRect {
  float x = 0.0F;
  float y = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
};

// The playing video's picture stretched over a rectangle of a target: prepare uploads the shown picture
// when it is another one than the texture holds, render draws the texture with one triangle. It declines
// the widget's shared pass: it draws in a pass of its own.
class VideoBlit {
 public:
  static constexpr std::string_view debug_name = "VideoPrimitive";

  // Creates the pipeline state on first use, then uploads the picture unless the texture already holds
  // it (the same picture and count). No picture, and a picture with fewer bytes than width × height × 4,
  // upload nothing: the texture keeps what it had. A state of another type under this primitive fails with
  // "renderer should have the proper type".
  static quillmere::gpu::Result<void> prepare(quillmere::gpu::Device& device, quillmere::gpu::Queue& queue,
                                              quillmere::gpu::TextureFormat target_format,
                                              PrimitivePipelines& storage,
                                              const std::shared_ptr<const app::VideoFrame>& frame,
                                              std::uint64_t generation);
  static bool draw() { return false; }
  // Draws the texture over `viewport`, cut to `clip` (both clamped to the target); nothing before the
  // first picture. The target keeps what lies outside.
  static quillmere::gpu::Result<void> render(quillmere::gpu::CommandEncoder& encoder, PrimitivePipelines& storage,
                                             const std::shared_ptr<quillmere::gpu::TextureView>& target,
                                             const BlitRect& clip, const BlitRect& viewport);
  static quillmere::gpu::Result<void> render(quillmere::gpu::CommandEncoder& encoder, PrimitivePipelines& storage,
                                             const std::shared_ptr<quillmere::gpu::TextureView>& target,
                                             const BlitRect& clip) {
    return render(encoder, storage, target, clip, clip);
  }
  // The state the storage holds for the blit; null before the first prepare or when of another type.
  static const VideoBlitPipeline* state(PrimitivePipelines& storage);
};

}  // namespace kavelo::desktop
