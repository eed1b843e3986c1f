#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The two texts under a file card, pure.
namespace quillmere::plugins::file {

// The name as shown in a box `box_width` wide at font size `font_size`: two lines of k characters of an
// average width (k = ⌊box_width / (0.55·font_size)⌋) hold it whole; a longer name keeps its first 2k − 1
// code points and ends in "…". Empty when not one character fits.
std::string shown_file_name(std::string_view name, float box_width, float font_size);

// "" for 0 bytes, then "512 B", "1.50 KB", "12.5 MB", "100 KB": two decimals below 10, one below 100, none
// from 100; sizes of 1024 TB and more stay in TB.
std::string size_text(std::uint64_t size_bytes);

}  // namespace quillmere::plugins::file
