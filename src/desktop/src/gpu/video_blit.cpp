/*
 * Draws the current video frame into a rectangle of a render target. prepare makes the pipeline on
 * first use, keeps it in the shared storage and uploads the frame's pixels to a texture when they
 * have changed; render then records one pass that draws this texture. prepare has to succeed with
 * a usable frame before render draws anything. The state is one per storage, so a storage holds
 * one video picture at a time.
 */
#include "kavelo/desktop/gpu/video_blit.hpp"

#include <algorithm>
#include <cmath>

#include "kavelo/app/board/media_players.hpp"
#include "quillmere/gpu/gl.hpp"

namespace kavelo::desktop {

namespace {

namespace gpu = quillmere::gpu;

constexpr const char* video_fragment_source = R"(#version 330 core
in vec2 uv;
layout(location = 0) out vec4 colour;
uniform sampler2D src;
void main() { colour = texture(src, uv); }
)";

// Puts the name of the object before a failure's message, as in "video_tex: reason", so that the
// error tells which step failed. A success passes through unchanged.
template <typename T>
gpu::Result<T> video_named(gpu::Result<T> made, std::string_view what) {
  if (!made) {
    // Built by appends: gcc 12 reports a false out-of-bounds copy in `std::string + const char*` here.
    std::string text(what);
    text.append(": ").append(made.error().message);
    return gpu::gpu_error(std::move(text));
  }
  return made;
}

// The steps follow their dependencies: the bind group layout goes into the pipeline layout, and
// that with the shader into the pipeline. On a failure the local state is dropped with whatever
// was made so far.
gpu::Result<VideoBlitPipeline> make_video_pipeline(gpu::Device& device, gpu::TextureFormat target_format) {
  VideoBlitPipeline state;
  gpu::BindGroupLayoutEntry texture_entry;
  texture_entry.binding = 0;
  texture_entry.visibility = gpu::ShaderStage::fragment;
  texture_entry.type = gpu::BindingType::texture;
  texture_entry.sample_type = gpu::TextureSampleType::float_filterable;
  texture_entry.view_dimension = gpu::TextureViewDimension::d2;
  gpu::BindGroupLayoutEntry sampler_entry;
  sampler_entry.binding = 1;
  sampler_entry.visibility = gpu::ShaderStage::fragment;
  sampler_entry.type = gpu::BindingType::sampler;
  // A filtering sampler goes with the filterable sample type of the texture entry; the two have to
  // be changed together.
  sampler_entry.sampler_type = gpu::SamplerBindingType::filtering;
  auto layout = video_named(device.create_bind_group_layout({"video_blit_layout", {texture_entry, sampler_entry}}),
                      "video_blit_layout");
  if (!layout) return std::unexpected(layout.error());
  state.layout = std::move(*layout);

  gpu::SamplerDescriptor sampler;
  sampler.label = "video_blit_sampler";
  sampler.mag_filter = gpu::FilterMode::linear;
  sampler.min_filter = gpu::FilterMode::linear;
  auto made_sampler = video_named(device.create_sampler(sampler), "video_blit_sampler");
  if (!made_sampler) return std::unexpected(made_sampler.error());
  state.sampler = std::move(*made_sampler);

  gpu::ShaderModuleDescriptor shader;
  shader.label = "video_blit_shader";
  shader.entry_points = {{"vs", gpu::ShaderStage::vertex, gpu::gl::full_viewport_vertex_source},
                         {"fs", gpu::ShaderStage::fragment, video_fragment_source}};
  // The one GLSL sampler `src` stands for both the texture and the sampler binding above, so these
  // numbers must follow the layout entries.
  shader.textures = {{"src", 0, 0, 1}};
  auto module = video_named(device.create_shader_module(shader), "video_blit_shader");
  if (!module) return std::unexpected(module.error());
  state.shader = std::move(*module);

  auto pipeline_layout = video_named(device.create_pipeline_layout({"video_blit_pipeline_layout", {state.layout}}),
                                     "video_blit_pipeline_layout");
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  state.pipeline_layout = std::move(*pipeline_layout);

  gpu::RenderPipelineDescriptor pipeline;
  pipeline.label = "video_blit_pipeline";
  pipeline.layout = state.pipeline_layout;
  pipeline.vertex.module = state.shader;
  pipeline.vertex.entry_point = "vs";
  pipeline.primitive.topology = gpu::PrimitiveTopology::triangle_list;
  gpu::FragmentState fragment;
  fragment.module = state.shader;
  fragment.entry_point = "fs";
  // No blend state is given, so the picture's pixels replace what is in the target instead of
  // mixing with it.
  fragment.targets = {gpu::ColorTargetState{target_format, std::nullopt, gpu::ColorWrite::all}};
  pipeline.fragment = std::move(fragment);
  auto made_pipeline = video_named(device.create_render_pipeline(pipeline), "video_blit_pipeline");
  if (!made_pipeline) return std::unexpected(made_pipeline.error());
  state.pipeline = std::move(*made_pipeline);
  return state;
}

// The state is touched only after the texture, view and bind group have all been made. A failure
// therefore leaves the previous picture and its size intact.
gpu::Result<void> make_video_texture(gpu::Device& device, VideoBlitPipeline& state, std::uint32_t width,
                               std::uint32_t height) {
  gpu::TextureDescriptor descriptor;
  descriptor.label = "video_tex";
  descriptor.size = {width, height, 1};
  descriptor.format = gpu::TextureFormat::rgba8unorm;
  descriptor.usage = gpu::TextureUsage::copy_dst | gpu::TextureUsage::texture_binding;
  auto texture = video_named(device.create_texture(descriptor), "video_tex");
  if (!texture) return std::unexpected(texture.error());
  auto view = (*texture)->create_view();
  if (!view) return std::unexpected(view.error());
  gpu::BindGroupDescriptor bind;
  bind.label = "video_blit_bind";
  bind.layout = state.layout;
  // The bind group refers to the view of this very texture, which is why a new texture needs a new
  // group as well.
  bind.entries = {{0, std::move(*view)}, {1, state.sampler}};
  auto group = video_named(device.create_bind_group(bind), "video_blit_bind");
  if (!group) return std::unexpected(group.error());
  state.texture = std::move(*texture);
  state.bind = std::move(*group);
  state.width = width;
  state.height = height;
  // The new texture has no picture yet. Forgetting the uploaded frame makes the next prepare write
  // again, even if the write after this call fails.
  state.uploaded.reset();
  ++state.textures_made;
  return {};
}

// Tells whether the pixels hold at least width × height RGBA values. Dividing instead of
// multiplying avoids overflow: for 2 × 2, 16 bytes give 16 / 4 / 2 = 2 rows and pass, 15 bytes
// give 1 and fail. The zero test has to come first because of the division.
bool whole_video_picture(const app::VideoFrame& frame) {
  if (frame.width == 0 || frame.height == 0) return false;
  return frame.pixels.size() / 4 / frame.width >= frame.height;
}

// The rectangle inside a target of `width` × `height`, in whole pixels; empty when it lies outside.
struct VideoPixelRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
VideoPixelRect video_inside(const BlitRect& rect, std::uint32_t width, std::uint32_t height) {
  const auto clamp = [](float value, std::uint32_t limit) {
    // Written as a negation so that NaN becomes 0 too; the conversions to unsigned below then get
    // values in range.
    if (!(value > 0.0F)) return 0.0F;
    return std::min(value, static_cast<float>(limit));
  };
  // The edges are rounded, not the size, so that rectangles sharing an edge still meet without a
  // gap. With x 10.4 and width 20.3 the edges are 10 and 31, and the width is 21.
  const float left = clamp(std::round(rect.x), width);
  const float top = clamp(std::round(rect.y), height);
  const float right = clamp(std::round(rect.x + rect.width), width);
  const float bottom = clamp(std::round(rect.y + rect.height), height);
  if (!(right > left) || !(bottom > top)) return {};
  return {static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(right - left),
          static_cast<std::uint32_t>(bottom - top)};
}

// Null when nothing has been stored yet or the stored value has another type; the callers handle
// both alike.
VideoBlitPipeline* video_typed_state(PrimitivePipelines& storage) {
  std::any* stored = storage.find<VideoBlit>();
  return stored == nullptr ? nullptr : std::any_cast<VideoBlitPipeline>(stored);
}

}  // namespace

const VideoBlitPipeline* VideoBlit::state(PrimitivePipelines& storage) { return video_typed_state(storage); }

gpu::Result<void> VideoBlit::prepare(gpu::Device& device, gpu::Queue& queue, gpu::TextureFormat target_format,
                                     PrimitivePipelines& storage, const std::shared_ptr<const app::VideoFrame>& frame,
                                     std::uint64_t generation) {
  // The target format counts only here, when the pipeline is first made for this storage.
  if (!storage.contains<VideoBlit>()) {
    auto made = make_video_pipeline(device, target_format);
    if (!made) return std::unexpected(made.error());
    storage.insert<VideoBlit>(std::move(*made));
  }
  VideoBlitPipeline* state = video_typed_state(storage);
  if (state == nullptr) return gpu::gpu_error("renderer should have the proper type");
  // A missing or incomplete frame is no error: the last uploaded picture stays and render goes on
  // drawing it.
  if (!frame || !whole_video_picture(*frame)) return {};
  // The same frame object can carry new pixels, which the generation reveals. Holding the shared
  // pointer also keeps the old frame's address from being reused by a new one, so comparing
  // pointers is enough.
  if (state->uploaded == frame && state->uploaded_generation == generation) return {};
  if (!state->texture || state->width != frame->width || state->height != frame->height) {
    if (auto made = make_video_texture(device, *state, frame->width, frame->height); !made) return made;
  }
  // Starting from size_t makes the whole product wide. The pixel buffer may be longer than this;
  // whole_video_picture has made sure it is not shorter.
  const std::size_t bytes = std::size_t{frame->width} * frame->height * 4;
  gpu::ImageCopyTexture destination;
  destination.texture = state->texture;
  gpu::TextureDataLayout layout;
  layout.bytes_per_row = frame->width * 4;
  layout.rows_per_image = frame->height;
  auto written = queue.write_texture(destination, std::as_bytes(std::span(frame->pixels.data(), bytes)), layout,
                                     {frame->width, frame->height, 1});
  if (!written) return written;
  // Recorded only after the write succeeded, so a failed upload is tried again at the next
  // prepare.
  state->uploaded = frame;
  state->uploaded_generation = generation;
  ++state->uploads;
  return {};
}

gpu::Result<void> VideoBlit::render(gpu::CommandEncoder& encoder, PrimitivePipelines& storage,
                                    const std::shared_ptr<gpu::TextureView>& target, const BlitRect& clip,
                                    const BlitRect& viewport) {
  VideoBlitPipeline* state = video_typed_state(storage);
  if (state == nullptr || !state->bind || !target) return {};
  const VideoPixelRect scissor = video_inside(clip, target->width(), target->height());
  // A pass is recorded only if some whole pixel of the clip lies in the target and the viewport
  // has a positive size; NaN sizes are refused too.
  if (scissor.width == 0 || scissor.height == 0 || !(viewport.width > 0.0F) || !(viewport.height > 0.0F)) return {};
  gpu::RenderPassDescriptor descriptor;
  descriptor.label = "video_blit";
  // Loading keeps what was drawn in the target before, since the video covers only a part of it.
  descriptor.color_attachments = {{target, nullptr, gpu::LoadOp::load, gpu::StoreOp::store, {}}};
  gpu::RenderPass pass = encoder.begin_render_pass(descriptor);
  pass.set_pipeline(state->pipeline);
  pass.set_bind_group(0, state->bind);
  // The viewport stretches the whole picture over its rectangle, and the scissor cuts off what
  // lies outside the clip. A smaller clip thus crops the picture and does not shrink it.
  pass.set_viewport(viewport.x, viewport.y, viewport.width, viewport.height, 0.0F, 1.0F);
  pass.set_scissor_rect(scissor.x, scissor.y, scissor.width, scissor.height);
  // One triangle covers the viewport. Its three corners come from the vertex shader, so no vertex
  // buffer is bound.
  pass.draw(3, 1);
  pass.end();
  return {};
}

}  // namespace kavelo::desktop
