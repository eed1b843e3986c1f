#pragma once

// A fixture font folder (by default the mixed-script one, "Привет, World" in Roboto Regular and Bold) served on a
// loopback port as the asset base, with a fresh font cache folder: how GL tests load real fonts through the
// store and its start-up load.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "quillmere/utils/net/asset_settings.hpp"
#include "support/loopback_http_server.hpp"

namespace kavelo::test {

class FixtureFontServer {
 public:
  // `fixture` names a folder under tests/fixtures/fonts.
  explicit FixtureFontServer(std::string_view fixture = "mixed")
      : folder_(std::filesystem::path(KAVELO_FIXTURES_DIR "/fonts") / fixture) {}

  // Points the asset base and the cache folder here; `label` names the folder, made unique per call.
  void start(std::string_view label) {
    cache_ = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) /
             (std::string(label) + "-cache-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    quillmere::utils::set_base_url(server_.url(""));
    quillmere::utils::set_cache_dir(cache_);
  }

  // Serves this asset base instead of the fixture's (the build folder, say, for every generated font).
  void serve_from(std::filesystem::path folder) { folder_ = std::move(folder); }

  // Puts both settings back and removes the cache folder.
  void stop() {
    quillmere::utils::clear_base_url();
    quillmere::utils::clear_cache_dir();
    std::filesystem::remove_all(cache_);
  }

 private:
  testing::HttpReply serve(const testing::SeenRequest& request) const {
    std::ifstream in(folder_ / std::filesystem::path(request.target).relative_path(), std::ios::binary);
    if (!in) return testing::HttpReply::with_status(404, "Not Found");
    return testing::HttpReply::ok(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }

  std::filesystem::path folder_;
  testing::LoopbackHttpServer server_{[this](const testing::SeenRequest& request, std::size_t) { return serve(request); }};
  std::filesystem::path cache_;
};

}  // namespace kavelo::test
