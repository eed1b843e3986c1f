#pragma once

// Small PNG reading and writing for pixel tests: golden images under tests/fixtures are compared with
// what a test read back from an offscreen target, within a tolerance per channel.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace kavelo::test {

// 8-bit RGBA, rows top to bottom, tightly packed.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

std::expected<RgbaImage, std::string> read_png(const std::filesystem::path& path);
std::expected<void, std::string> write_png(const std::filesystem::path& path, const RgbaImage& image);

struct ImageDifference {
  bool same_size = true;
  std::uint32_t largest_channel_difference = 0;
  std::uint64_t differing_pixels = 0;  // pixels with a channel off by more than the tolerance
};

ImageDifference compare_images(const RgbaImage& actual, const RgbaImage& expected, std::uint32_t tolerance);

// Compares with the golden image at KAVELO_FIXTURES_DIR/<golden>; on a mismatch (or a missing golden)
// writes the actual picture to KAVELO_TEST_OUTPUT_DIR under the same name and says so in the message.
// Set KAVELO_UPDATE_GOLDENS=1 to write the golden itself instead.
std::expected<void, std::string> match_golden(const RgbaImage& actual, const std::string& golden,
                                              std::uint32_t tolerance);

}  // namespace kavelo::test
