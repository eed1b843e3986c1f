/*
 * Implements the device, its queue and their resources on desktop OpenGL 3.3. create_device needs
 * a current context and yields a GlDevice, whose create calls make GL objects and whose queue
 * uploads data and passes command buffers to execute. Device, queue and textures share one
 * GlShared, which caches framebuffers by their attachments and pools depth textures. A dying
 * texture feeds back into it, either by returning its name to the pool or by dropping the
 * framebuffers that use it. GL errors are drained at the end of an operation, so that a failure is
 * reported under that operation's name.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "../validation.hpp"
#include "gl_objects.hpp"
#include "quillmere/gpu/gl.hpp"

namespace quillmere::gpu::gl {

// Gives the internal format for storage together with the pixel format and type that describe the
// bytes in client memory. The three must fit each other: GL rejects an upload to an integer format
// unless the pixel format is one of the _INTEGER kinds. clear_to_zero also reads pixel_type to
// tell signed from unsigned integers, so GL_INT has to stay reserved for the sint formats.
FormatGl format_gl(TextureFormat format) {
  switch (format) {
    case TextureFormat::r8unorm: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case TextureFormat::rg8unorm: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case TextureFormat::rgba8unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case TextureFormat::rgba8unorm_srgb: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
    // The bgra formats use the same storage as rgba. Only the transfer order differs, so GL swaps
    // red and blue while it reads or writes client memory, and shaders see ordinary rgba.
    case TextureFormat::bgra8unorm: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case TextureFormat::bgra8unorm_srgb: return {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case TextureFormat::rgba8uint: return {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE};
    case TextureFormat::r16float: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case TextureFormat::rg16float: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case TextureFormat::rgba16float: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    case TextureFormat::rgba16uint: return {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT};
    case TextureFormat::r32float: return {GL_R32F, GL_RED, GL_FLOAT};
    case TextureFormat::rg32float: return {GL_RG32F, GL_RG, GL_FLOAT};
    case TextureFormat::rgba32float: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    case TextureFormat::r32uint: return {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT};
    case TextureFormat::rg32uint: return {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT};
    case TextureFormat::rgba32uint: return {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT};
    case TextureFormat::r32sint: return {GL_R32I, GL_RED_INTEGER, GL_INT};
    case TextureFormat::rg32sint: return {GL_RG32I, GL_RG_INTEGER, GL_INT};
    case TextureFormat::rgba32sint: return {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT};
    case TextureFormat::depth24plus: return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
    case TextureFormat::depth24plus_stencil8: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    case TextureFormat::depth32float: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
  }
  // Reached only by a value outside the enumeration, since each listed format returns above.
  return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

GLenum compare_gl(CompareFunction function) {
  switch (function) {
    case CompareFunction::never: return GL_NEVER;
    case CompareFunction::less: return GL_LESS;
    case CompareFunction::equal: return GL_EQUAL;
    case CompareFunction::less_equal: return GL_LEQUAL;
    case CompareFunction::greater: return GL_GREATER;
    case CompareFunction::not_equal: return GL_NOTEQUAL;
    case CompareFunction::greater_equal: return GL_GEQUAL;
    case CompareFunction::always: return GL_ALWAYS;
  }
  return GL_ALWAYS;
}

// GL can hold several error flags at once, so the loop reads until none is left and keeps the
// first. If 0x0500 and then 0x0502 are pending, the message names 0x0500 and both are cleared. An
// error that nobody drained would be blamed on the next operation that calls this.
Result<void> take_gl_errors(std::string_view operation) {
  GLenum first = GL_NO_ERROR;
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    if (first == GL_NO_ERROR) first = error;
  }
  if (first != GL_NO_ERROR) return gpu_error(fmt::format("{}: GL error 0x{:04x}", operation, first));
  return {};
}

namespace {

std::string shader_log(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The reported length counts the closing null, and is 0 when there is no log. At least one
  // character is allocated, and the loop below strips nulls and newlines from the end, so an
  // absent log becomes an empty string.
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

std::string program_log(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

}  // namespace

// Returns a shader name that the caller owns. On failure the log is read before the shader is
// deleted, since the log goes with it, and nothing is left for the caller to free.
Result<GLuint> compile_stage(GLenum stage, const char* source, std::string_view what) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  auto message = fmt::format("{} does not compile: {}", what, shader_log(shader));
  glDeleteShader(shader);
  return gpu_error(std::move(message));
}

Result<GLuint> link_stages(GLuint vertex, GLuint fragment, std::string_view what) {
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // A linked program keeps its own executable, so the shaders are detached whether or not linking
  // worked. They stay owned by their module, which can delete them or link them into further
  // programs without regard to this one.
  glDetachShader(program, vertex);
  glDetachShader(program, fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return program;
  // The log must be fetched while the program still exists; after glDeleteProgram there would be
  // nothing to query.
  auto message = fmt::format("{} does not link: {}", what, program_log(program));
  glDeleteProgram(program);
  return gpu_error(std::move(message));
}

namespace {


// Restores a framebuffer binding when it goes out of scope.
class FramebufferBindingGuard {
 public:
  // Draw and read bindings are separate state and may differ, so both are saved. The guard has to
  // be constructed before the first glBindFramebuffer it is meant to undo.
  FramebufferBindingGuard() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
  }
  ~FramebufferBindingGuard() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_));
  }
  // A copy would restore the same bindings a second time, at the end of its own scope, possibly
  // over a newer binding.
  FramebufferBindingGuard(const FramebufferBindingGuard&) = delete;
  FramebufferBindingGuard& operator=(const FramebufferBindingGuard&) = delete;

 private:
  GLint draw_ = 0;
  GLint read_ = 0;
};

// An array texture needs the call that names one layer. The other targets go through
// glFramebufferTexture2D, which takes the target itself, so plain and multisampled textures share
// that branch and attachment.layer is ignored there.
void attach(GLenum framebuffer_target, GLenum point, const GlShared::Attachment& attachment) {
  if (attachment.target == GL_TEXTURE_2D_ARRAY) {
    glFramebufferTextureLayer(framebuffer_target, point, attachment.texture, attachment.level, attachment.layer);
  } else {
    glFramebufferTexture2D(framebuffer_target, point, attachment.target, attachment.texture, attachment.level);
  }
}

// Formats with stencil go to the combined attachment point, so that one attach call covers both
// depth and stencil. Clearing has to match, which is why clear_to_zero uses glClearBufferfi for
// them.
GLenum depth_point(TextureFormat format) {
  return has_stencil(format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

// WebGPU hands out textures filled with zeros; GL leaves new storage undefined.
void clear_to_zero(GLuint name, GLenum target, const TextureDescriptor& descriptor) {
  FramebufferBindingGuard guard;
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  // Scissor test and write masks also limit glClearBuffer calls. Left as an earlier draw set them,
  // they could keep part of the texture or some of its channels from being cleared.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xffffffffu);
  const bool depth = is_depth_stencil(descriptor.format);
  // A framebuffer attachment covers one layer of one level, so each pair is attached and cleared
  // in turn. Three levels of a six-layer texture take 18 clears; the layer count does not shrink
  // with the level.
  for (std::uint32_t level = 0; level < descriptor.mip_level_count; ++level) {
    for (std::uint32_t layer = 0; layer < descriptor.size.depth_or_array_layers; ++layer) {
      const GlShared::Attachment attachment{name, target, static_cast<GLint>(level), static_cast<GLint>(layer)};
      if (depth) {
        attach(GL_DRAW_FRAMEBUFFER, depth_point(descriptor.format), attachment);
        // No colour image is attached here. A draw buffer that points at an empty colour
        // attachment can make the framebuffer incomplete in GL 3.3.
        glDrawBuffer(GL_NONE);
        if (has_stencil(descriptor.format)) {
          glClearBufferfi(GL_DEPTH_STENCIL, 0, 0.0f, 0);
        } else {
          const GLfloat zero = 0.0f;
          glClearBufferfv(GL_DEPTH, 0, &zero);
        }
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, depth_point(descriptor.format), GL_TEXTURE_2D, 0, 0);
      } else {
        attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, attachment);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        const GLuint zeros[4] = {0, 0, 0, 0};
        const GLint signed_zeros[4] = {0, 0, 0, 0};
        const GLfloat float_zeros[4] = {0, 0, 0, 0};
        // The clear call must match the kind of the format: float for normalised and float
        // formats, signed or unsigned for integers. GL leaves the result undefined when they
        // differ, even though the value is zero in each case.
        if (!is_integer(descriptor.format)) {
          glClearBufferfv(GL_COLOR, 0, float_zeros);
        } else if (format_gl(descriptor.format).pixel_type == GL_INT) {
          glClearBufferiv(GL_COLOR, 0, signed_zeros);
        } else {
          glClearBufferuiv(GL_COLOR, 0, zeros);
        }
      }
    }
  }
  glDeleteFramebuffers(1, &framebuffer);
}

GLenum address_mode_gl(AddressMode mode) {
  switch (mode) {
    case AddressMode::clamp_to_edge: return GL_CLAMP_TO_EDGE;
    case AddressMode::repeat: return GL_REPEAT;
    case AddressMode::mirror_repeat: return GL_MIRRORED_REPEAT;
  }
  return GL_CLAMP_TO_EDGE;
}

// Combines the two filters into GL's single minification value. Linear min with nearest mip, for
// example, gives GL_LINEAR_MIPMAP_NEAREST. A mipmapped filter also works for a texture with one
// level, because create_texture sets its maximum level to 0.
GLenum min_filter_gl(FilterMode min, FilterMode mip) {
  if (min == FilterMode::nearest) return mip == FilterMode::nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR;
  return mip == FilterMode::nearest ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
}

// Wraps the vertex stage: the author's `main` runs first, then clip space is turned into GL's. Offscreen
// targets keep row 0 at the top, so y is negated; WebGPU's depth 0..1 becomes GL's -1..1.
Result<std::string> prepare_glsl(const ShaderEntryPoint& entry, const std::string& module_label) {
  const std::string& source = entry.glsl;
  const auto line_end = source.find('\n');
  const std::string first_line = source.substr(0, line_end);
  // The version line is split off because GLSL wants #version ahead of everything else, so the
  // added #define can only follow it. A source without any newline is taken whole as the first
  // line, and the rest is then empty.
  if (!first_line.starts_with("#version 330")) {
    return gpu_error(fmt::format("shader module '{}', entry point '{}': GLSL must begin with #version 330 core",
                                 module_label, entry.name));
  }
  if (entry.stage != ShaderStage::vertex) return source;
  const std::string rest = line_end == std::string::npos ? std::string() : source.substr(line_end + 1);
  // The #define renames the author's main, and #undef frees the name for the wrapper. The #line
  // directive hides the inserted line, so compiler messages keep the author's line numbers. For
  // depth, z = 0.25 with w = 1 becomes 2 * 0.25 - 1 = -0.5; z = 0 lands on -w and z = w stays at
  // w, which are GL's near and far limits.
  return first_line + "\n#define main quillmere_vertex_main\n#line 2\n" + rest +
         "\n#undef main\n"
         "void main() {\n"
         "  quillmere_vertex_main();\n"
         "  gl_Position.y = -gl_Position.y;\n"
         "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"
         "}\n";
}

class GlQueue final : public Queue {
 public:
  explicit GlQueue(std::shared_ptr<GlShared> shared) : shared_(std::move(shared)) {}

  Result<void> write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data) override {
    if (auto checked = detail::check_write_buffer(buffer, offset, data.size()); !checked) return checked;
    if (data.empty()) return {};
    // The copy-write target is used because drawing does not read it. Binding to
    // GL_ELEMENT_ARRAY_BUFFER instead would change the vertex array that is bound at the time.
    glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<const GlBuffer&>(buffer).name());
    glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()),
                    data.data());
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return take_gl_errors("write_buffer");
  }

  // Uploads a box of texels straight from client memory. An empty box returns early, but only
  // after the checks, so a bad destination is still reported. Texture unit 0 is made active and is
  // left with nothing bound to this texture's target.
  Result<void> write_texture(const ImageCopyTexture& destination, std::span<const std::byte> data,
                             const TextureDataLayout& layout, const Extent3d& size) override {
    if (auto checked = detail::check_write_texture(destination, data.size(), layout, size); !checked) return checked;
    if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return {};
    const auto& texture = static_cast<const GlTexture&>(*destination.texture);
    const auto block = *texel_block_size(texture.format());
    const auto gl_format = format_gl(texture.format());
    const std::uint32_t pitch = layout.bytes_per_row.value_or(block * size.width);
    // With an unpack buffer bound, GL would read the pixel pointer as an offset into that buffer
    // instead of as a memory address.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(texture.target(), texture.name());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL wants the row length in texels, while the layout gives bytes. For a 4-byte format, 100
    // texels wide with bytes_per_row 512, it is 512 / 4 = 128, so 28 texels are skipped after each
    // row. Without bytes_per_row the rows are tightly packed: 400 / 4 = 100.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / block));
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, static_cast<GLint>(layout.rows_per_image.value_or(size.height)));
    const auto* pixels = data.data() + layout.offset;
    const auto level = static_cast<GLint>(destination.mip_level);
    // For an array texture origin.z is the first layer and depth_or_array_layers the number of
    // layers written, with rows_per_image giving the step between them. The 2D call has no place
    // for these values.
    if (texture.target() == GL_TEXTURE_2D_ARRAY) {
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, static_cast<GLint>(destination.origin.x),
                      static_cast<GLint>(destination.origin.y), static_cast<GLint>(destination.origin.z),
                      static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height),
                      static_cast<GLsizei>(size.depth_or_array_layers), gl_format.pixel_format, gl_format.pixel_type,
                      pixels);
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(destination.origin.x),
                      static_cast<GLint>(destination.origin.y), static_cast<GLsizei>(size.width),
                      static_cast<GLsizei>(size.height), gl_format.pixel_format, gl_format.pixel_type, pixels);
    }
    // Unpack settings belong to the context, not to the texture, so GL's defaults are put back. A
    // leftover row length would make the next upload, such as the zero fill in create_texture,
    // step through memory wrongly.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(texture.target(), 0);
    return take_gl_errors("write_texture");
  }

  // Runs the buffers in the order given and stops at the first failure. Work from the buffers
  // before it is not undone, and those after it do not run.
  Result<void> submit(std::vector<CommandBuffer> command_buffers) override {
    for (const auto& buffer : command_buffers) {
      if (auto done = execute(*shared_, buffer); !done) return done;
    }
    return {};
  }

 private:
  std::shared_ptr<GlShared> shared_;
};

struct VertexFormatGl {
  GLint components;
  GLenum type;
  bool normalized;
  bool integer;
};

class GlDevice final : public Device {
 public:
  // Queries limits straight away, so a context must be current during construction. The queue is
  // built from shared_, which works because shared_ is declared before queue_ and members are
  // initialised in declaration order.
  GlDevice() : shared_(std::make_shared<GlShared>()), queue_(std::make_shared<GlQueue>(shared_)) {
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size_);
    glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &shared_->max_uniform_buffer_bindings);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &shared_->max_texture_units);
    shared_->anisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                          epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
  }

  std::shared_ptr<Queue> queue() override { return queue_; }
  BackendCode backend_code() const override { return BackendCode::webgl2; }
  bool supports_storage_buffers() const override { return false; }
  std::uint32_t max_texture_dimension_2d() const override { return static_cast<std::uint32_t>(max_texture_size_); }
  std::uint64_t max_storage_buffer_binding_size() const override { return 0; }

  Result<std::shared_ptr<Buffer>> create_buffer(const BufferDescriptor& descriptor) override {
    if (auto checked = detail::check_buffer(descriptor, false); !checked) return std::unexpected(checked.error());
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // WebGPU buffers start zeroed.
    const std::vector<std::byte> zeros(descriptor.size);
    // The map_read usage only selects a hint about how the storage will be used. glBufferData
    // copies the zeros before it returns, so the vector may go at the end of this function.
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(descriptor.size), zeros.data(),
                 has(descriptor.usage, BufferUsage::map_read) ? GL_STREAM_READ : GL_DYNAMIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    auto buffer = std::make_shared<GlBuffer>(descriptor, name);
    if (auto errors = take_gl_errors(fmt::format("create_buffer '{}'", descriptor.label)); !errors) {
      return std::unexpected(errors.error());
    }
    return buffer;
  }

  Result<std::shared_ptr<Texture>> create_texture(const TextureDescriptor& descriptor) override {
    if (auto checked = detail::check_texture(descriptor, max_texture_dimension_2d()); !checked) {
      return std::unexpected(checked.error());
    }
    // Only single-level, single-layer depth textures that serve purely as attachments are pooled.
    // Any further usage, such as sampling, changes the usage value and rules a texture out. These
    // limits let PoolKey do without level count, layer count and usage.
    const bool pooled = is_depth_stencil(descriptor.format) && descriptor.usage == TextureUsage::render_attachment &&
                        descriptor.mip_level_count == 1 && descriptor.size.depth_or_array_layers == 1;
    // The sample count is tested first, then the layers: 4 samples give the multisample target, 1
    // sample with 6 layers an array, and 1 sample with 1 layer a plain 2D texture.
    const GLenum target = descriptor.sample_count > 1                 ? GL_TEXTURE_2D_MULTISAMPLE
                          : descriptor.size.depth_or_array_layers > 1 ? GL_TEXTURE_2D_ARRAY
                                                                      : GL_TEXTURE_2D;
    const GlShared::PoolKey key{descriptor.format, descriptor.size.width, descriptor.size.height,
                                descriptor.sample_count};
    if (pooled) {
      // GL never hands out 0 as a texture name, so take_pooled can use it for a miss. A hit skips
      // allocation, and the new GlTexture owns the name until its destructor returns it.
      if (GLuint reused = shared_->take_pooled(key); reused != 0) {
        return std::make_shared<GlTexture>(descriptor, reused, target, shared_, true);
      }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(target, name);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    const auto gl_format = format_gl(descriptor.format);
    const auto width = static_cast<GLsizei>(descriptor.size.width);
    const auto height = static_cast<GLsizei>(descriptor.size.height);
    if (target == GL_TEXTURE_2D_MULTISAMPLE) {
      // GL_TRUE asks for fixed sample locations. Textures attached to one framebuffer must agree
      // on this setting, so it has to be the same for colour and depth.
      glTexImage2DMultisample(target, static_cast<GLsizei>(descriptor.sample_count), gl_format.internal_format, width,
                              height, GL_TRUE);
    } else {
      // Colour textures receive zeros with their storage (WebGPU hands out zeroed textures); that is
      // cheaper than clearing them through a framebuffer afterwards.
      const auto block = texel_block_size(descriptor.format);
      // Starting the product from std::size_t keeps it out of 32-bit arithmetic: 16 bytes * 16384
      // * 16384 is 2^32, which would wrap to 0. A format without a block size gives 0 here and is
      // handed a null pointer below, which allocates storage without filling it.
      const std::size_t level0_bytes = block ? std::size_t{*block} * descriptor.size.width * descriptor.size.height *
                                                   descriptor.size.depth_or_array_layers
                                             : 0;
      std::unique_ptr<void, void (*)(void*)> zeros(level0_bytes != 0 ? std::calloc(level0_bytes, 1) : nullptr,
                                                   std::free);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      for (std::uint32_t level = 0; level < descriptor.mip_level_count; ++level) {
        // GL halves each level, rounds down and never goes below 1, so a width of 5 gives 5, 2, 1.
        // No later level is larger than level 0, which is why one zero block serves them all. The
        // layer count stays the same on every level.
        const GLsizei level_width = std::max(1, width >> level);
        const GLsizei level_height = std::max(1, height >> level);
        if (target == GL_TEXTURE_2D_ARRAY) {
          glTexImage3D(target, static_cast<GLint>(level), static_cast<GLint>(gl_format.internal_format), level_width,
                       level_height, static_cast<GLsizei>(descriptor.size.depth_or_array_layers), 0,
                       gl_format.pixel_format, gl_format.pixel_type, zeros.get());
        } else {
          glTexImage2D(target, static_cast<GLint>(level), static_cast<GLint>(gl_format.internal_format), level_width,
                       level_height, 0, gl_format.pixel_format, gl_format.pixel_type, zeros.get());
        }
      }
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      // Without a maximum level GL counts 1000 levels and finds the texture incomplete; integer formats
      // also need nearest filtering to be complete when no sampler is bound (texelFetch).
      glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
      // GlTexture relies on this state: its level_count_ starts at the full mip count, and
      // use_levels skips the GL call when the requested range equals what it has recorded.
      glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(descriptor.mip_level_count - 1));
      glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(target, 0);
    // Multisampled storage cannot take pixels at creation, and formats without a block size were
    // given none, so both still hold undefined contents at this point. clear_to_zero handles them
    // through a framebuffer unless the texture is pooled.
    const bool zeroed_with_storage = target != GL_TEXTURE_2D_MULTISAMPLE && texel_block_size(descriptor.format);
    if (!pooled && !zeroed_with_storage) clear_to_zero(name, target, descriptor);
    auto texture = std::make_shared<GlTexture>(descriptor, name, target, shared_, pooled);
    if (auto errors = take_gl_errors(fmt::format("create_texture '{}'", descriptor.label)); !errors) {
      return std::unexpected(errors.error());
    }
    return texture;
  }

  Result<std::shared_ptr<Sampler>> create_sampler(const SamplerDescriptor& descriptor) override {
    GLuint name = 0;
    glGenSamplers(1, &name);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(address_mode_gl(descriptor.address_mode_u)));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(address_mode_gl(descriptor.address_mode_v)));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_R, static_cast<GLint>(address_mode_gl(descriptor.address_mode_w)));
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, descriptor.mag_filter == FilterMode::linear ? GL_LINEAR : GL_NEAREST);
    // While a sampler object is bound to a unit, its parameters replace the ones stored in the
    // texture, so the nearest filters set in create_texture apply only to units without a sampler.
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER,
                        static_cast<GLint>(min_filter_gl(descriptor.min_filter, descriptor.mipmap_filter)));
    glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, descriptor.lod_min_clamp);
    glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, descriptor.lod_max_clamp);
    if (descriptor.compare) {
      // In compare mode a lookup returns the result of comparing the reference value with the
      // stored depth. Samplers without a compare function keep GL's default, which returns the
      // depth itself.
      glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(compare_gl(*descriptor.compare)));
    }
    // Without the extension this parameter is an unknown enum to GL. The resulting error would be
    // picked up below and fail the whole call, so the request is dropped and filtering stays
    // isotropic.
    if (shared_->anisotropy && descriptor.max_anisotropy > 1) {
      glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<GLfloat>(descriptor.max_anisotropy));
    }
    auto sampler = std::make_shared<GlSampler>(descriptor, name);
    if (auto errors = take_gl_errors(fmt::format("create_sampler '{}'", descriptor.label)); !errors) {
      return std::unexpected(errors.error());
    }
    return sampler;
  }

  Result<std::shared_ptr<ShaderModule>> create_shader_module(const ShaderModuleDescriptor& descriptor) override {
    if (auto checked = detail::check_shader_module(descriptor); !checked) return std::unexpected(checked.error());
    // Holds one shader per entry point, in the order of descriptor.entry_points.
    // GlShaderModule::shader finds a shader by that shared index, so no entry may be skipped. If a
    // later entry fails, release deletes those compiled before it.
    std::vector<GLuint> shaders;
    const auto release = [&] {
      for (GLuint shader : shaders) glDeleteShader(shader);
    };
    for (const auto& entry : descriptor.entry_points) {
      auto source = prepare_glsl(entry, descriptor.label);
      if (!source) {
        release();
        return std::unexpected(source.error());
      }
      auto shader = compile_stage(entry.stage == ShaderStage::vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER,
                                  source->c_str(),
                                  fmt::format("shader module '{}', entry point '{}'", descriptor.label, entry.name));
      if (!shader) {
        release();
        return std::unexpected(shader.error());
      }
      shaders.push_back(*shader);
    }
    return std::make_shared<GlShaderModule>(descriptor, std::move(shaders));
  }

  Result<std::shared_ptr<RenderPipeline>> create_render_pipeline(const RenderPipelineDescriptor& descriptor) override;

  Result<std::vector<std::byte>> read_buffer(const Buffer& buffer, std::uint64_t offset, std::uint64_t size) override {
    if (!has(buffer.usage(), BufferUsage::map_read)) {
      return gpu_error(fmt::format("read_buffer: buffer '{}' lacks map_read usage", buffer.label()));
    }
    // Written as a subtraction so that a huge size cannot wrap offset + size; the first test keeps
    // the subtraction itself from going below zero. For a 256-byte buffer and offset 200, size 56
    // passes and 57 fails.
    if (offset > buffer.size() || size > buffer.size() - offset) {
      return gpu_error(fmt::format("read_buffer: range reaches past the end of '{}'", buffer.label()));
    }
    std::vector<std::byte> bytes(size);
    glBindBuffer(GL_COPY_READ_BUFFER, static_cast<const GlBuffer&>(buffer).name());
    // GL returns the data only after earlier commands that write this buffer have finished, so the
    // call can stall until the GPU catches up.
    glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    if (auto errors = take_gl_errors("read_buffer"); !errors) return std::unexpected(errors.error());
    return bytes;
  }

 private:
  // Has to stay above queue_, whose initialiser in the constructor already uses it.
  std::shared_ptr<GlShared> shared_;
  std::shared_ptr<GlQueue> queue_;
  GLint max_texture_size_ = 2048;
};

// Dereferences the fragment stage without a test, so it must run after check_render_pipeline. The
// modules keep their shaders; only the returned program passes to the caller.
Result<GLuint> link_program(const RenderPipelineDescriptor& descriptor) {
  const auto& vertex_module = static_cast<const GlShaderModule&>(*descriptor.vertex.module);
  const auto& fragment_module = static_cast<const GlShaderModule&>(*descriptor.fragment->module);
  return link_stages(vertex_module.shader(descriptor.vertex.entry_point),
                     fragment_module.shader(descriptor.fragment->entry_point),
                     fmt::format("render pipeline '{}'", descriptor.label));
}

// GLSL 3.30 has no binding qualifiers: the blocks and samplers the program kept get units here, in
// the order the modules list them, and draws bind each (group, binding) to its unit.
Result<void> assign_units(GLuint program, const RenderPipelineDescriptor& descriptor, const GlShared& shared,
                          std::vector<GlRenderPipeline::UniformSlot>& uniforms,
                          std::vector<GlRenderPipeline::TextureSlot>& textures) {
  // Names already handled, including those the linker dropped. A block listed by both modules gets
  // one unit, and the group and binding from its first listing count.
  std::vector<std::string> seen_blocks;
  std::vector<std::string> seen_textures;
  GLint previous_program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous_program);
  // glUniform1i writes to the current program, so this one is made current for the loop and the
  // earlier one is put back at the end, on failure as well.
  glUseProgram(program);
  Result<void> result;
  for (const ShaderModule* module : {descriptor.vertex.module.get(), descriptor.fragment->module.get()}) {
    for (const auto& block : module->descriptor().uniform_blocks) {
      if (std::find(seen_blocks.begin(), seen_blocks.end(), block.block_name) != seen_blocks.end()) continue;
      seen_blocks.push_back(block.block_name);
      const GLuint index = glGetUniformBlockIndex(program, block.block_name.c_str());
      // The linker removes blocks that no stage uses. They take no unit, so units stay dense: if
      // the modules list A, B and C and B was dropped, A gets 0 and C gets 1. Textures below
      // follow the same rule with a negative location.
      if (index == GL_INVALID_INDEX) continue;
      const auto unit = static_cast<GLuint>(uniforms.size());
      if (static_cast<GLint>(unit) >= shared.max_uniform_buffer_bindings) {
        result = gpu_error(fmt::format("render pipeline '{}' uses more uniform blocks than the {} GL offers",
                                       descriptor.label, shared.max_uniform_buffer_bindings));
        // Leaves only the inner loop. The texture loop and the second module may still run, but
        // nothing sets result back to success, so the error reaches the caller.
        break;
      }
      glUniformBlockBinding(program, index, unit);
      uniforms.push_back({block.group, block.binding, unit});
    }
    for (const auto& texture : module->descriptor().textures) {
      if (std::find(seen_textures.begin(), seen_textures.end(), texture.uniform_name) != seen_textures.end()) continue;
      seen_textures.push_back(texture.uniform_name);
      const GLint location = glGetUniformLocation(program, texture.uniform_name.c_str());
      if (location < 0) continue;
      const auto unit = static_cast<GLuint>(textures.size());
      if (static_cast<GLint>(unit) >= shared.max_texture_units) {
        result = gpu_error(fmt::format("render pipeline '{}' uses more textures than the {} GL units",
                                       descriptor.label, shared.max_texture_units));
        break;
      }
      // A GL texture unit serves texture and sampler together, so the slot records both bindings
      // under one unit. Texture units are numbered separately from uniform block units, and both
      // start at 0.
      glUniform1i(location, static_cast<GLint>(unit));
      textures.push_back({texture.group, texture.texture_binding, texture.sampler_binding, unit});
    }
  }
  glUseProgram(static_cast<GLuint>(previous_program));
  return result;
}

Result<std::shared_ptr<RenderPipeline>> GlDevice::create_render_pipeline(const RenderPipelineDescriptor& descriptor) {
  if (auto checked = detail::check_render_pipeline(descriptor); !checked) return std::unexpected(checked.error());
  auto program = link_program(descriptor);
  if (!program) return std::unexpected(program.error());
  std::vector<GlRenderPipeline::UniformSlot> uniforms;
  std::vector<GlRenderPipeline::TextureSlot> textures;
  // No GlRenderPipeline owns the program yet, so this failure path deletes it by hand.
  if (auto assigned = assign_units(*program, descriptor, *shared_, uniforms, textures); !assigned) {
    glDeleteProgram(*program);
    return std::unexpected(assigned.error());
  }
  GLuint vertex_array = 0;
  glGenVertexArrays(1, &vertex_array);
  // From here the pipeline object owns program and vertex array. If the error check below fails,
  // its destructor frees both, so that path needs no clean-up of its own.
  auto pipeline =
      std::make_shared<GlRenderPipeline>(descriptor, *program, vertex_array, std::move(uniforms), std::move(textures));
  if (auto errors = take_gl_errors(fmt::format("create_render_pipeline '{}'", descriptor.label)); !errors) {
    return std::unexpected(errors.error());
  }
  return pipeline;
}

}  // namespace

// Runs after the last device, queue and texture has let go of its shared pointer. The textures
// still in pool_ belong to nobody else, so they are deleted here, and the context must still be
// current for that.
GlShared::~GlShared() {
  for (const auto& [key, framebuffer] : framebuffers_) glDeleteFramebuffers(1, &framebuffer);
  for (const auto& [key, texture] : pool_) glDeleteTextures(1, &texture);
}

// Returns a cached framebuffer for this set of attachments, or builds one. A new one is left bound
// for drawing while a cached one is not bound at all, so callers have to bind the result
// themselves. GlShared keeps ownership.
Result<GLuint> GlShared::framebuffer(const AttachmentKey& key) {
  if (auto found = framebuffers_.find(key); found != framebuffers_.end()) return found->second;
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  std::vector<GLenum> draw_buffers;
  // Colour i goes to attachment i and to draw buffer i, so fragment output i writes to
  // key.colors[i]. GL enables only the first draw buffer by default, hence the full list passed
  // below.
  for (std::size_t i = 0; i < key.colors.size(); ++i) {
    attach(GL_DRAW_FRAMEBUFFER, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), key.colors[i]);
    draw_buffers.push_back(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i));
  }
  if (key.depth) attach(GL_DRAW_FRAMEBUFFER, key.depth_point, *key.depth);
  if (draw_buffers.empty()) {
    glDrawBuffer(GL_NONE);
  } else {
    glDrawBuffers(static_cast<GLsizei>(draw_buffers.size()), draw_buffers.data());
  }
  const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    // Incomplete framebuffers are not cached, so asking again with the same key builds and checks
    // a new one.
    glDeleteFramebuffers(1, &framebuffer);
    return gpu_error(fmt::format("render pass attachments are not a complete GL framebuffer (0x{:04x})", status));
  }
  framebuffers_.emplace(key, framebuffer);
  return framebuffer;
}

// Must run before a texture is deleted. GL may give the freed name to a later texture, and a
// cached framebuffer found under that name would then be returned for an image it was not built
// with. erase yields the next iterator, so the loop moves forward only when it keeps an entry.
void GlShared::forget_texture(GLuint texture) {
  for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
    const auto& key = it->first;
    const bool uses = std::any_of(key.colors.begin(), key.colors.end(),
                                  [&](const Attachment& attachment) { return attachment.texture == texture; }) ||
                      (key.depth && key.depth->texture == texture);
    if (uses) {
      glDeleteFramebuffers(1, &it->second);
      it = framebuffers_.erase(it);
    } else {
      ++it;
    }
  }
}

// Removes the entry from the pool, so one texture is never handed to two owners. A result of 0
// means that no match is waiting.
GLuint GlShared::take_pooled(const PoolKey& key) {
  auto found = pool_.find(key);
  if (found == pool_.end()) return 0;
  const GLuint texture = found->second;
  pool_.erase(found);
  return texture;
}

void GlShared::give_pooled(const PoolKey& key, GLuint texture) {
  if (pool_.size() >= pool_limit) {
    // The oldest entry of the fullest kind makes room; frames reuse the newest ones.
    auto oldest = pool_.begin();
    // Cached framebuffers may still refer to the texture, because it kept them while it sat in the
    // pool, so they go before it does.
    forget_texture(oldest->second);
    glDeleteTextures(1, &oldest->second);
    pool_.erase(oldest);
  }
  pool_.emplace(key, texture);
}

GlTexture::GlTexture(TextureDescriptor descriptor, GLuint name, GLenum target, std::shared_ptr<GlShared> shared,
                     bool pooled)
    : Texture(std::move(descriptor)),
      name_(name),
      target_(target),
      shared_(std::move(shared)),
      pooled_(pooled),
      level_count_(mip_level_count()) {}

GlTexture::~GlTexture() {
  if (pooled_) {
    // The key must be built from the same values as in create_texture, or the texture would never
    // be found again. forget_texture is not called on this path: the name stays valid, so
    // framebuffers cached for it serve the next owner too.
    shared_->give_pooled({format(), width(), height(), sample_count()}, name_);
    return;
  }
  shared_->forget_texture(name_);
  glDeleteTextures(1, &name_);
}

// Limits sampling to count levels from base, so base 2 and count 3 set levels 2 to 4. The texture
// must already be bound to target_ on the active unit, because glTexParameteri acts on that
// binding. Multisampled textures have no levels to choose and are skipped.
void GlTexture::use_levels(std::uint32_t base, std::uint32_t count) {
  if (target_ == GL_TEXTURE_2D_MULTISAMPLE || (base == base_level_ && count == level_count_)) return;
  glTexParameteri(target_, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(base));
  glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(base + count - 1));
  base_level_ = base;
  level_count_ = count;
}

GlShaderModule::~GlShaderModule() {
  for (GLuint shader : shaders_) glDeleteShader(shader);
}

// Relies on shaders_ having the same order as the entry points, as create_shader_module builds it.
// An unknown name gives 0, which GL never uses for a shader.
GLuint GlShaderModule::shader(std::string_view entry_point) const {
  const auto& entries = descriptor().entry_points;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == entry_point) return shaders_[i];
  }
  return 0;
}

GlRenderPipeline::~GlRenderPipeline() {
  glDeleteVertexArrays(1, &vertex_array_);
  glDeleteProgram(program_);
}

Result<std::shared_ptr<Device>> create_device() {
  // Without a current context glGetString answers nothing.
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version == nullptr) return gpu_error("no current GL context");
  // epoxy gives the version as ten times the major number plus the minor, so 3.3 is 33 and 4.6 is
  // 46. OpenGL ES is turned down whatever its number.
  if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
    return gpu_error(fmt::format("OpenGL 3.3 core is needed, the context offers {}", version));
  }
  (void)take_gl_errors("create_device");
  // Errors left over from earlier GL use were drained just above; otherwise the first create call
  // would report them as its own failure.
  return std::make_shared<GlDevice>();
}

// Copies level 0 of the first layer into a framebuffer that the caller names and owns, scaling to
// width by height. The guard restores the caller's bindings on return, after the errors have been
// collected.
Result<void> blit_to_framebuffer(const Texture& texture, unsigned framebuffer, std::uint32_t width,
                                 std::uint32_t height) {
  const auto& gl_texture = static_cast<const GlTexture&>(texture);
  if (is_depth_stencil(texture.format()) || texture.sample_count() != 1) {
    return gpu_error(fmt::format("blit_to_framebuffer: '{}' is not a single-sampled colour texture", texture.label()));
  }
  FramebufferBindingGuard guard;
  GLuint source = 0;
  glGenFramebuffers(1, &source);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, {gl_texture.name(), gl_texture.target(), 0, 0});
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  const GLboolean srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
  // The target already holds encoded colours; a plain copy keeps them.
  glDisable(GL_FRAMEBUFFER_SRGB);
  // A scissor rectangle on the target would cut off part of the blit.
  glDisable(GL_SCISSOR_TEST);
  const auto source_width = static_cast<GLint>(texture.width());
  const auto source_height = static_cast<GLint>(texture.height());
  const bool same_size = texture.width() == width && texture.height() == height;
  // The destination's y range runs from height down to 0, which flips the image: offscreen
  // textures keep row 0 at the top, while GL puts row 0 of a window at the bottom. At equal size
  // and height 600, source row 0 lands in row 599. Equal sizes map texel to pixel, so nearest
  // filtering copies exactly, and linear is kept for real scaling.
  glBlitFramebuffer(0, 0, source_width, source_height, 0, static_cast<GLint>(height), static_cast<GLint>(width), 0,
                    GL_COLOR_BUFFER_BIT, same_size ? GL_NEAREST : GL_LINEAR);
  if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
  glDeleteFramebuffers(1, &source);
  return take_gl_errors("blit_to_framebuffer");
}

}  // namespace quillmere::gpu::gl
