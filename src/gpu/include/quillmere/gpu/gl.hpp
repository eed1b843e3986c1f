#pragma once

// The OpenGL 3.3 core back end. It runs on whatever GL context is current when its calls are made: a
// window's context made by the toolkit, or a headless one from `HeadlessContext`. It sets the state each
// pass needs instead of trusting what was left from before, and restores the framebuffer bindings and
// the sRGB switch it found once a submission is done.
//
// Every GL object is deleted on the thread and with the context it was made with current, so a device
// and everything made from it must be released before its context is.

#include <cstdint>
#include <memory>

#include "quillmere/gpu/device.hpp"

namespace quillmere::gpu::gl {

// A device for the current context; fails without one or below OpenGL 3.3 core.
Result<std::shared_ptr<Device>> create_device();

// An EGL context without a surface (Mesa's surfaceless platform), for drawing with no display and no GPU.
// Creating it makes it current on the calling thread.
class HeadlessContext {
 public:
  static Result<std::unique_ptr<HeadlessContext>> create();
  ~HeadlessContext();
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  Result<void> make_current();
  // "llvmpipe (LLVM ...)" on the software rasteriser.
  std::string renderer_name() const;

 private:
  HeadlessContext(void* display, void* context) : display_(display), context_(context) {}
  void* display_;
  void* context_;
};

// Copies a colour texture of this back end into a framebuffer of the current context (0 for the window),
// filling the rectangle (0, 0, width, height) and flipping once, since GL framebuffers have their origin at
// the bottom-left and offscreen targets at the top-left.
Result<void> blit_to_framebuffer(const Texture& texture, unsigned framebuffer, std::uint32_t width,
                                 std::uint32_t height);

// GLSL 330 vertex program of one triangle over the whole viewport, drawn from the vertex index alone (no
// vertex buffer): `uv` runs 0..1 across the viewport, v downwards from its top, since textures rendered
// here have a top-left origin.
extern const char* const full_viewport_vertex_source;

// The "board_blit" pass: one full-screen triangle (no vertex buffer) that samples a colour texture into a
// framebuffer of the current context, flipping once. The framebuffer is taken to store colours as they are
// (a window's usually does not encode to sRGB), so the texels of an sRGB texture, which sample as linear
// values, are encoded back to sRGB by the shader. Made and released with its context current.
class WindowBlit {
 public:
  static Result<std::unique_ptr<WindowBlit>> create();
  ~WindowBlit();
  WindowBlit(const WindowBlit&) = delete;
  WindowBlit& operator=(const WindowBlit&) = delete;

  struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };
  // Covers `viewport` of `framebuffer` (0 for the default one) with the texture, clipped to the same
  // rectangle, without blending. The framebuffer bindings found are restored.
  Result<void> draw(const Texture& texture, unsigned framebuffer, Rect viewport);
  // Fills `viewport` of `framebuffer` with one colour (components 0 to 1, stored as given).
  Result<void> clear(unsigned framebuffer, Rect viewport, float red, float green, float blue, float alpha);

 private:
  WindowBlit(unsigned program, unsigned vertex_array, unsigned sampler, int encode_location)
      : program_(program), vertex_array_(vertex_array), sampler_(sampler), encode_location_(encode_location) {}
  unsigned program_;
  unsigned vertex_array_;
  unsigned sampler_;
  int encode_location_;
};

}  // namespace quillmere::gpu::gl
