#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <stop_token>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/fonts/font_loads.hpp"
#include "quillmere/renderer/runtime/pending_texture_upload.hpp"
#include "quillmere/utils/image_decode.hpp"
#include "quillmere/utils/net/fetch.hpp"

namespace quillmere::plugins::link {

// The largest favicon side taken; a larger image is refused from its header, before it is decoded.
inline constexpr std::uint32_t max_favicon_side = 512;

// A favicon that could not be had: the fetch's own text, or "Decode error: " and the decoder's.
struct FaviconFailure {
  std::string url;  // the favicon address exactly as requested
  std::string error;

  friend bool operator==(const FaviconFailure&, const FaviconFailure&) = default;
};

// The two lists that loads append to and the renderer empties. Shared by reference count between the
// renderer and every running load, borrowed only on the engine's thread, never across an await.
class PendingFavicons : public text::SharedCell<std::vector<renderer::PendingTextureUpload>> {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_link::pending_uploads";
  PendingFavicons() : SharedCell(type_name) {}
};

class FailedFavicons : public text::SharedCell<std::vector<FaviconFailure>> {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_link::failures";
  FailedFavicons() : SharedCell(type_name) {}
};

// A blocking download of a favicon address (resolved against the asset base), run on the background pool.
// With `fresh`, a cached copy is not used: it is deleted and the address downloaded (and cached) anew.
using FaviconFetcher = std::function<utils::FetchResult(const std::string& url, bool fresh, std::stop_token stop)>;

// The shared cached fetch, keyed on the whole URL: favicon addresses differ only in their query.
FaviconFetcher cached_favicon_fetcher();

// The bytes as a favicon: "Decode error: image too large" for one whose header declares a side over
// `max_favicon_side`, "Decode error: " and the decoder's text for anything that is no picture.
std::expected<utils::RgbaImage, std::string> decode_favicon(std::span<const std::uint8_t> bytes);

// Favicon loads on a task set of their own, which the owner advances with poll() on the engine's thread.
// Each load downloads and decodes on the background pool; bytes that do not decode (a damaged cached copy)
// are downloaded once more, and a second failure stands. Exactly one item is appended per load, on the
// owner's thread. Destroying the loads cancels the downloads in flight: their items are never appended.
class FaviconLoads {
 public:
  FaviconLoads();
  explicit FaviconLoads(FaviconFetcher fetcher);
  ~FaviconLoads();
  FaviconLoads(const FaviconLoads&) = delete;
  FaviconLoads& operator=(const FaviconLoads&) = delete;

  void load(std::string url) const;
  void poll();

  const PendingFavicons& pending_uploads() const { return pending_; }
  const FailedFavicons& failures() const { return failed_; }

 private:
  std::unique_ptr<text::OwnTaskSet> tasks_;
  FaviconFetcher fetcher_;
  PendingFavicons pending_;
  FailedFavicons failed_;
};

}  // namespace quillmere::plugins::link
