#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "quillmere/utils/raster_image.hpp"

namespace quillmere::utils {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it longjmps back to decode_jpeg.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_jpeg_error(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings (a missing end marker, a corrupt scan libjpeg recovered from) leave a usable image.
void on_jpeg_message(j_common_ptr, int) {}

// Adobe writes CMYK inverted (0 is full ink), which is how libjpeg hands it over.
void cmyk_row_to_rgba(const std::uint8_t* cmyk, std::uint8_t* rgba, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const unsigned k = cmyk[x * 4 + 3];
    rgba[x * 4 + 0] = static_cast<std::uint8_t>(cmyk[x * 4 + 0] * k / 255);
    rgba[x * 4 + 1] = static_cast<std::uint8_t>(cmyk[x * 4 + 1] * k / 255);
    rgba[x * 4 + 2] = static_cast<std::uint8_t>(cmyk[x * 4 + 2] * k / 255);
    rgba[x * 4 + 3] = 255;
  }
}

// Everything that outlives a longjmp (the pixels, the CMYK row) lives in the caller's frame; this frame holds
// only plain values, so leaving it through the error handler skips no destructor.
bool decode_jpeg(std::span<const std::uint8_t> bytes, const RasterLimits& limits, JpegErrors& errors,
                 jpeg_decompress_struct& info, RgbaImage& image, std::vector<std::uint8_t>& cmyk_row) {
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = on_jpeg_error;
  errors.manager.emit_message = on_jpeg_message;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  // Bounds libjpeg's own working memory (progressive images keep every coefficient).
  info.mem->max_memory_to_use = static_cast<long>(limits.max_pixel_bytes);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width > limits.max_width || info.image_height > limits.max_height ||
      std::uint64_t{info.image_width} * info.image_height * 4 > limits.max_pixel_bytes) {
    std::strcpy(errors.message, "image too large");
    jpeg_destroy_decompress(&info);
    return false;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  const std::uint32_t width = info.output_width;
  const std::uint32_t height = info.output_height;
  if (info.output_components != 4) {
    std::strcpy(errors.message, "unexpected pixel layout");
    jpeg_destroy_decompress(&info);
    return false;
  }
  image.width = width;
  image.height = height;
  image.pixels.resize(std::size_t{width} * height * 4);
  if (cmyk) cmyk_row.resize(std::size_t{width} * 4);
  while (info.output_scanline < height) {
    std::uint8_t* row = image.pixels.data() + std::size_t{info.output_scanline} * width * 4;
    JSAMPROW target = cmyk ? cmyk_row.data() : row;
    if (jpeg_read_scanlines(&info, &target, 1) != 1) break;
    if (cmyk) cmyk_row_to_rgba(cmyk_row.data(), row, width);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::expected<RgbaImage, std::string> decode_jpeg_rgba(std::span<const std::uint8_t> bytes,
                                                       const RasterLimits& limits) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::unexpected(std::string("not a JPEG image"));
  JpegErrors errors{};
  jpeg_decompress_struct info{};
  RgbaImage image;
  std::vector<std::uint8_t> cmyk_row;
  if (!decode_jpeg(bytes, limits, errors, info, image, cmyk_row)) return std::unexpected(std::string(errors.message));
  return image;
}

}  // namespace quillmere::utils
