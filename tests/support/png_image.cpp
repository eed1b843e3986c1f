/*
 * Reads and writes RGBA pictures as PNG through stb and checks a drawn picture against a stored
 * one. Failures come back as text in std::expected, so a test can print them. match_golden ties
 * the rest together: it reads the golden, compares it channel by channel, and stores the drawn
 * picture when they disagree. In update mode it writes the golden and compares nothing.
 */
#include "support/png_image.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <stb_image.h>
#include <stb_image_write.h>

namespace kavelo::test {

std::expected<RgbaImage, std::string> read_png(const std::filesystem::path& path) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // Asking for 4 channels makes stb expand grey or RGB files to RGBA, so `channels` holds the
  // file's own count and must not be used to size the buffer. The deleter frees stb's memory on
  // both return paths.
  std::unique_ptr<stbi_uc, void (*)(void*)> data(stbi_load(path.c_str(), &width, &height, &channels, 4),
                                                  stbi_image_free);
  if (!data) return std::unexpected("cannot read " + path.string() + ": " + stbi_failure_reason());
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  // Widening the width first makes the whole product a size_t, so large pictures do not wrap at 32
  // bits.
  image.pixels.assign(data.get(), data.get() + std::size_t{image.width} * image.height * 4);
  return image;
}

std::expected<void, std::string> write_png(const std::filesystem::path& path, const RgbaImage& image) {
  // stb gets only a pointer and a stride, so a short buffer would be read past its end. A 2x3
  // picture must have exactly 24 bytes.
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected("image of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                           " has " + std::to_string(image.pixels.size()) + " bytes");
  }
  std::error_code error;
  // The error is not looked at here: without its folder the write below fails and reports the
  // path.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  if (stbi_write_png(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 4,
                     image.pixels.data(), static_cast<int>(image.width * 4)) == 0) {
    return std::unexpected("cannot write " + path.string());
  }
  return {};
}

ImageDifference compare_images(const RgbaImage& actual, const RgbaImage& expected, std::uint32_t tolerance) {
  ImageDifference difference;
  // Returns with the counts still at zero, so a caller must look at same_size before trusting
  // differing_pixels.
  if (actual.width != expected.width || actual.height != expected.height ||
      actual.pixels.size() != expected.pixels.size()) {
    difference.same_size = false;
    return difference;
  }
  for (std::size_t pixel = 0; pixel + 3 < actual.pixels.size(); pixel += 4) {
    bool differs = false;
    for (std::size_t channel = 0; channel < 4; ++channel) {
      const auto a = actual.pixels[pixel + channel];
      const auto b = expected.pixels[pixel + channel];
      const std::uint32_t delta = a > b ? a - b : b - a;
      // Recorded even within the tolerance, so this can be above zero while no pixel counts as
      // differing.
      difference.largest_channel_difference = std::max(difference.largest_channel_difference, delta);
      if (delta > tolerance) differs = true;
    }
    if (differs) ++difference.differing_pixels;
  }
  return difference;
}

std::expected<void, std::string> match_golden(const RgbaImage& actual, const std::string& golden,
                                              std::uint32_t tolerance) {
  const std::filesystem::path golden_path = std::filesystem::path(KAVELO_FIXTURES_DIR) / golden;
  const char* update = std::getenv("KAVELO_UPDATE_GOLDENS");
  // Only the exact value "1" updates; "0" or "true" still compares.
  if (update != nullptr && std::string(update) == "1") return write_png(golden_path, actual);
  const std::filesystem::path actual_path = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / golden;
  auto expected = read_png(golden_path);
  if (!expected) {
    (void)write_png(actual_path, actual);
    return std::unexpected(expected.error() + "; the picture drawn is in " + actual_path.string());
  }
  const auto difference = compare_images(actual, *expected, tolerance);
  if (difference.same_size && difference.differing_pixels == 0) return {};
  (void)write_png(actual_path, actual);
  if (!difference.same_size) {
    return std::unexpected(golden + ": size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
                           " differs from the golden's " + std::to_string(expected->width) + "x" +
                           std::to_string(expected->height) + "; the picture drawn is in " + actual_path.string());
  }
  return std::unexpected(golden + ": " + std::to_string(difference.differing_pixels) +
                         " pixels differ by more than " + std::to_string(tolerance) + " (largest " +
                         std::to_string(difference.largest_channel_difference) + "); the picture drawn is in " +
                         actual_path.string());
}

}  // namespace kavelo::test
