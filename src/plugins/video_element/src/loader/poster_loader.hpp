#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/fonts/font_loads.hpp"
#include "quillmere/renderer/runtime/pending_texture_upload.hpp"

namespace quillmere::plugins::video_element {

// A decoded poster on its way to the renderer; its key is the poster address exactly as stored.
using PendingTextureUpload = renderer::PendingTextureUpload;

// A poster that could not be had, and why: the fetch's own text, or "Decode error: " and the decoder's.
struct PosterLoadFailure {
  std::string key;  // as stored, as in PendingTextureUpload
  std::string message;

  friend bool operator==(const PosterLoadFailure&, const PosterLoadFailure&) = default;
};

// The two lists that loads append to and the renderer empties. Shared by reference count between the
// renderer and every running load, borrowed only on the engine's thread, never across an await.
class PendingUploads : public text::SharedCell<std::vector<PendingTextureUpload>> {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_video_element::pending_uploads";
  PendingUploads() : SharedCell(type_name) {}
};

class FailedLoads : public text::SharedCell<std::vector<PosterLoadFailure>> {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_video_element::failed_loads";
  FailedLoads() : SharedCell(type_name) {}
};

// Poster loads on a task set of their own, which the owner advances with poll() on the engine's thread.
// Each load fetches the address through `fetch` (relative addresses against the asset base, a cached copy
// without a request), decodes it on the background pool, and appends exactly one item, on the owner's
// thread, to one of the two lists. Destroying the loads cancels the downloads in flight and ends the
// tasks unfinished: their items are never appended.
class PosterLoads {
 public:
  // The shared cached fetch, cancelled with the set.
  PosterLoads();
  explicit PosterLoads(text::AsyncFetch fetch);
  ~PosterLoads();
  PosterLoads(const PosterLoads&) = delete;
  PosterLoads& operator=(const PosterLoads&) = delete;

  // Starts one load of `url`; asks nothing about loads already running for it (the renderer keeps the
  // one-load-per-address rule with its poster states).
  void load_poster(std::string url) const;
  // Runs what is ready, without waiting.
  void poll();

  const PendingUploads& pending_uploads() const { return pending_uploads_; }
  const FailedLoads& failed_loads() const { return failed_loads_; }

 private:
  std::unique_ptr<text::OwnTaskSet> tasks_;
  text::AsyncFetch fetch_;
  PendingUploads pending_uploads_;
  FailedLoads failed_loads_;
};

}  // namespace quillmere::plugins::video_element
