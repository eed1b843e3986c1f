#pragma once

// PNG files of a given size for the favicon tests, written by the tests' own PNG writer.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/png_image.hpp"
#include "support/test_folder.hpp"

namespace quillmere::plugins::link::testing {

inline std::string png_of_size(std::uint32_t width, std::uint32_t height) {
  const auto path = kavelo::testing::temp_folder_for_test("favicon-png-") / "icon.png";
  std::filesystem::create_directories(path.parent_path());
  kavelo::test::RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 200)};
  EXPECT_TRUE(kavelo::test::write_png(path, image));
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove_all(path.parent_path());
  return bytes;
}

}  // namespace quillmere::plugins::link::testing
