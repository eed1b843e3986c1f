/*
 * Copies a texture onto a rectangle of a framebuffer by drawing one triangle, or fills such a
 * rectangle with a colour. create() builds the program, vertex array and sampler on the current GL
 * context and hands them to the WindowBlit, whose destructor deletes them, so that context has to
 * be current then as well. draw() and clear() put the framebuffer bindings they change back, but
 * leave blending, colour mask, viewport and similar state as they set it, so a caller sets its own
 * again.
 */
#include <fmt/format.h>

#include "gl_objects.hpp"
#include "quillmere/gpu/gl.hpp"

namespace quillmere::gpu::gl {

// Vertices 0, 1, 2 make one triangle over the whole viewport, uv 0..1 across it. The texture's first row
// is its top (offscreen targets use a top-left origin), the framebuffer's its bottom: v runs downwards.
const char* const full_viewport_vertex_source = R"(#version 330 core
out vec2 uv;
void main() {
  float x = float((gl_VertexID << 1) & 2);
  float y = float(gl_VertexID & 2);
  uv = vec2(x, y);
  gl_Position = vec4(x * 2.0 - 1.0, 1.0 - y * 2.0, 0.0, 1.0);
}
)";

namespace {

// to_srgb picks a branch per channel: lessThanEqual becomes 1.0 or 0.0, so mix returns low up to
// 0.0031308 and high above it. Linear 0.5 gives 1.055 * 0.749 - 0.055, about 0.735. The clamp
// comes first because pow is undefined for a negative base.
constexpr const char* fragment_source = R"(#version 330 core
in vec2 uv;
out vec4 colour;
uniform sampler2D src;
uniform bool encode_srgb;
vec3 to_srgb(vec3 linear) {
  vec3 low = linear * 12.92;
  vec3 high = 1.055 * pow(linear, vec3(1.0 / 2.4)) - 0.055;
  return mix(high, low, vec3(lessThanEqual(linear, vec3(0.0031308))));
}
void main() {
  vec4 texel = texture(src, uv);
  colour = encode_srgb ? vec4(to_srgb(clamp(texel.rgb, 0.0, 1.0)), texel.a) : texel;
}
)";

}  // namespace

Result<std::unique_ptr<WindowBlit>> WindowBlit::create() {
  // Without a current context glGetString returns null; this has to be known before the version
  // queries below, which need a context.
  if (glGetString(GL_VERSION) == nullptr) return gpu_error("no current GL context");
  if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) return gpu_error("OpenGL 3.3 core is needed");
  auto vertex = compile_stage(GL_VERTEX_SHADER, full_viewport_vertex_source, "board_blit_shader");
  if (!vertex) return std::unexpected(vertex.error());
  auto fragment = compile_stage(GL_FRAGMENT_SHADER, fragment_source, "board_blit_shader");
  if (!fragment) {
    // No object owns the vertex shader yet, so each early return has to delete what was made so
    // far.
    glDeleteShader(*vertex);
    return std::unexpected(fragment.error());
  }
  auto program = link_stages(*vertex, *fragment, "board_blit_pipeline");
  // link_stages() has detached both shaders, so they can go whether or not the link succeeded.
  glDeleteShader(*vertex);
  glDeleteShader(*fragment);
  if (!program) return std::unexpected(program.error());

  // The vertex array stays empty, since positions come from gl_VertexID, but a core profile
  // refuses to draw without one bound.
  GLuint vertex_array = 0;
  glGenVertexArrays(1, &vertex_array);
  // "board_blit_sampler": clamped, linear, the base level only.
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, 0.0f);
  glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, 32.0f);

  glUseProgram(*program);
  // Uniform values stay with the program, so src is tied to unit 0 just once; encode_srgb depends
  // on the texture, so only its location is kept for draw().
  glUniform1i(glGetUniformLocation(*program, "src"), 0);
  const GLint encode = glGetUniformLocation(*program, "encode_srgb");
  glUseProgram(0);
  if (auto errors = take_gl_errors("board_blit set-up"); !errors) {
    glDeleteSamplers(1, &sampler);
    glDeleteVertexArrays(1, &vertex_array);
    glDeleteProgram(*program);
    return std::unexpected(errors.error());
  }
  return std::unique_ptr<WindowBlit>(new WindowBlit(*program, vertex_array, sampler, encode));
}

WindowBlit::~WindowBlit() {
  glDeleteSamplers(1, &sampler_);
  glDeleteVertexArrays(1, &vertex_array_);
  glDeleteProgram(program_);
}

Result<void> WindowBlit::draw(const Texture& texture, unsigned framebuffer, Rect viewport) {
  // The cast is unchecked: the texture must come from the GL back end.
  const auto& gl_texture = static_cast<const GlTexture&>(texture);
  if (texture.sample_count() != 1 || is_depth_stencil(texture.format()) || gl_texture.target() != GL_TEXTURE_2D) {
    return gpu_error(fmt::format("board_blit: '{}' is not a single-sampled colour texture", texture.label()));
  }
  GLint draw_binding = 0;
  GLint read_binding = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_binding);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_binding);

  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  // The shader does the sRGB encoding itself; left enabled, this would encode a second time when
  // the framebuffer is sRGB.
  glDisable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const auto width = static_cast<GLsizei>(viewport.width);
  const auto height = static_cast<GLsizei>(viewport.height);
  glViewport(viewport.x, viewport.y, width, height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport.x, viewport.y, width, height);

  glUseProgram(program_);
  // Sampling an sRGB texture yields linear values, which have to be encoded again for the window;
  // other formats pass through unchanged.
  glUniform1i(encode_location_, is_srgb(texture.format()) ? 1 : 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl_texture.name());
  glBindSampler(0, sampler_);
  glBindVertexArray(vertex_array_);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  glBindVertexArray(0);
  // A sampler left on unit 0 would override the parameters of whatever texture is bound there
  // next.
  glBindSampler(0, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_binding));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_binding));
  return take_gl_errors("board_blit");
}

Result<void> WindowBlit::clear(unsigned framebuffer, Rect viewport, float red, float green, float blue, float alpha) {
  GLint draw_binding = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_binding);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // glClear ignores the viewport, so the scissor box is what confines the clear to the rectangle.
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport.x, viewport.y, static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
  glClearColor(red, green, blue, alpha);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_binding));
  return take_gl_errors("board_blit clear");
}

}  // namespace quillmere::gpu::gl
