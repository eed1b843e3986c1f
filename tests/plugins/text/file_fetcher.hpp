#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "quillmere/plugins/text/fonts/fetch.hpp"

namespace kavelo::testing {

// Reads URLs as files below a folder, the way the cached fetch serves a local asset base.
inline quillmere::plugins::text::FetchBytes file_fetcher(std::filesystem::path base) {
  return [base = std::move(base)](const std::string& url)
             -> std::expected<quillmere::plugins::text::Bytes, std::string> {
    std::ifstream in(base / std::filesystem::path(url).relative_path(), std::ios::binary);
    if (!in) return std::unexpected("HTTP error: 404 Not Found");
    return quillmere::plugins::text::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
}

}  // namespace kavelo::testing
