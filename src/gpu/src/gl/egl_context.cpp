/*
 * Opens a windowless OpenGL 3.3 core context through EGL on Mesa's surfaceless platform.
 * HeadlessContext::create finds and initialises the display, creates a context without config or
 * surface, and leaves it current on the calling thread. open_contexts ties the contexts together:
 * create raises it, a failed create or a destructor lowers it, and reaching zero terminates the
 * display.
 */
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <fmt/format.h>

#include "quillmere/gpu/gl.hpp"

namespace quillmere::gpu::gl {

namespace {

// Every headless context shares Mesa's one surfaceless display; it is terminated with the last of them.
int open_contexts = 0;

Result<EGLDisplay> surfaceless_display() {
  // A null answer here means EGL has no client extensions, so there is no list to search for the
  // platform.
  const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (client_extensions == nullptr || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    return gpu_error("EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)");
  }
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return gpu_error(fmt::format("eglGetPlatformDisplayEXT failed (0x{:x})", eglGetError()));
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(display, &major, &minor) != EGL_TRUE) {
    return gpu_error(fmt::format("eglInitialize failed (0x{:x})", eglGetError()));
  }
  return display;
}

}  // namespace

Result<std::unique_ptr<HeadlessContext>> HeadlessContext::create() {
  auto display = surfaceless_display();
  if (!display) return std::unexpected(display.error());
  // Counted before the remaining steps so that fail can undo it. With no other context the count
  // goes 0, 1, 0 and the display is terminated; with one alive it goes 1, 2, 1 and the display
  // stays.
  ++open_contexts;
  const auto fail = [&](std::string message) {
    if (--open_contexts == 0) eglTerminate(*display);
    return gpu_error(std::move(message));
  };
  if (!epoxy_has_egl_extension(*display, "EGL_KHR_surfaceless_context") ||
      !epoxy_has_egl_extension(*display, "EGL_KHR_no_config_context")) {
    return fail("EGL display lacks surfaceless or config-less contexts");
  }
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return fail("EGL cannot bind the OpenGL API");
  const EGLint attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE,
  };
  EGLContext context = eglCreateContext(*display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  // The error code is formatted into the message before fail runs, because eglTerminate would
  // replace it.
  if (context == EGL_NO_CONTEXT) return fail(fmt::format("eglCreateContext failed (0x{:x})", eglGetError()));
  if (eglMakeCurrent(*display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
    eglDestroyContext(*display, context);
    return fail(fmt::format("eglMakeCurrent failed (0x{:x})", eglGetError()));
  }
  return std::unique_ptr<HeadlessContext>(new HeadlessContext(*display, context));
}

HeadlessContext::~HeadlessContext() {
  auto* display = static_cast<EGLDisplay>(display_);
  // EGL puts off destroying a context that is still current, so it is released first. Another
  // current context is left alone.
  if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display, static_cast<EGLContext>(context_));
  if (--open_contexts == 0) eglTerminate(display);
}

Result<void> HeadlessContext::make_current() {
  if (eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                     static_cast<EGLContext>(context_)) != EGL_TRUE) {
    return gpu_error(fmt::format("eglMakeCurrent failed (0x{:x})", eglGetError()));
  }
  return {};
}

std::string HeadlessContext::renderer_name() const {
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name == nullptr ? std::string() : std::string(name);
}

}  // namespace quillmere::gpu::gl
