#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "quillmere/utils/image_decode.hpp"

namespace quillmere::utils {
namespace {

// libjpeg's error manager with a way out: the decoder leaves by longjmp, so this holds plain data only.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf exit;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->exit, 1);
}

// Corrupt-data warnings would otherwise go to stderr; a damaged image still decodes as far as it can.
void jpeg_quiet(j_common_ptr, int) {}

// Adobe's CMYK JPEGs store their inks inverted: 255 is no ink.
void cmyk_row_to_rgba(const std::uint8_t* cmyk, std::uint8_t* rgba, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, cmyk += 4, rgba += 4) {
    const unsigned k = cmyk[3];
    rgba[0] = static_cast<std::uint8_t>(cmyk[0] * k / 255);
    rgba[1] = static_cast<std::uint8_t>(cmyk[1] * k / 255);
    rgba[2] = static_cast<std::uint8_t>(cmyk[2] * k / 255);
    rgba[3] = 255;
  }
}

// The decoding itself. What outlives a longjmp (the image, the scratch row) lives in the caller's frame;
// this frame holds plain values only, so leaving it through the error handler skips no destructor.
bool decode_jpeg(std::span<const std::uint8_t> bytes, const PngLimits& limits, JpegErrors& errors,
                 jpeg_decompress_struct& info, RgbaImage& image, std::vector<std::uint8_t>& scratch) {
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_fail;
  errors.manager.emit_message = jpeg_quiet;
  if (setjmp(errors.exit)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const bool inked = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = inked ? JCS_CMYK : JCS_EXT_RGBA;
  const std::uint32_t width = info.image_width;
  const std::uint32_t height = info.image_height;
  if (width > limits.max_width || height > limits.max_height ||
      std::uint64_t{width} * height * 4 > limits.max_pixel_bytes) {
    std::strcpy(errors.message, "image too large");
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  if (info.output_width != width || info.output_height != height || info.output_components != 4) {
    std::strcpy(errors.message, "unexpected output layout");
    jpeg_destroy_decompress(&info);
    return false;
  }
  image.width = width;
  image.height = height;
  image.pixels.resize(std::size_t{width} * height * 4);
  if (inked) scratch.resize(std::size_t{width} * 4);
  while (info.output_scanline < height) {
    std::uint8_t* row = image.pixels.data() + std::size_t{info.output_scanline} * width * 4;
    JSAMPROW target = inked ? scratch.data() : row;
    if (jpeg_read_scanlines(&info, &target, 1) != 1) {
      std::strcpy(errors.message, "unexpected end of data");
      jpeg_destroy_decompress(&info);
      return false;
    }
    if (inked) cmyk_row_to_rgba(scratch.data(), row, width);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::expected<RgbaImage, std::string> decode_jpeg_rgba(std::span<const std::uint8_t> bytes,
                                                       const PngLimits& limits) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
    return std::unexpected(std::string("not a JPEG image"));
  }
  JpegErrors errors{};
  jpeg_decompress_struct info{};
  RgbaImage image;
  std::vector<std::uint8_t> scratch;
  if (!decode_jpeg(bytes, limits, errors, info, image, scratch)) return std::unexpected(std::string(errors.message));
  return image;
}

}  // namespace quillmere::utils
