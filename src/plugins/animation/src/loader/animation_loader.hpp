#pragma once

// Lottie documents fetched from the asset base under "/assets/lottie/", one load task per file path. A
// task fetches the file through the cached fetch on the background pool, decodes it as UTF-8 and appends
// the text, or the path as failed, to lists it shares with the renderer. Reading the text is the
// renderer's business.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/fonts/font_loads.hpp"
#include "quillmere/utils/net/fetch.hpp"

namespace quillmere::plugins::animation {

inline constexpr std::string_view animation_asset_prefix = "/assets/lottie/";

struct FetchedAnimation {
  std::string file_path;  // exactly as the element names it
  std::string json_text;  // the whole body, valid UTF-8
};

// Shared by reference count between the renderer and every running load, borrowed only on the engine's
// thread and never across an await.
class FetchedAnimations : public text::SharedCell<std::vector<FetchedAnimation>> {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_animation::fetched_animations";
  FetchedAnimations() : SharedCell(type_name) {}
};

// The file paths whose load ended in an error, for the renderer to stop asking for them.
class FailedAnimationLoads : public text::SharedCell<std::vector<std::string>> {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_animation::failed_loads";
  FailedAnimationLoads() : SharedCell(type_name) {}
};

// The request text of a file path: the prefix, then the path with every byte but the unreserved ones and
// "/" percent-encoded ("laughing cat.json" → "/assets/lottie/laughing%20cat.json"). None for a path that
// must never be asked for: empty, or with an empty, "." or ".." segment, a backslash or a control byte.
std::optional<std::string> animation_request(std::string_view file_path);

// The cached fetch of `request`, then UTF-8 decoding ("UTF-8 decode error: ..."). Blocks: for the
// background pool and for tests.
utils::TextFetchResult load_animation_file(std::string_view request);

// Loads on a task set of their own, advanced by poll() on the engine's thread. Each load logs
// "Loaded Lottie JSON: " and appends the text, or logs "Failed to load animation " with the error and
// appends the path to the failed list. Destroying the loads cancels the downloads in flight and ends the
// tasks unfinished.
class AnimationLoads {
 public:
  AnimationLoads();
  explicit AnimationLoads(text::AsyncFetch fetch);
  ~AnimationLoads();
  AnimationLoads(const AnimationLoads&) = delete;
  AnimationLoads& operator=(const AnimationLoads&) = delete;

  // Starts load_animation_task for `request`, appending under `file_path`.
  void load_animation(std::string request, std::string file_path) const;
  void poll();

  const FetchedAnimations& fetched() const { return fetched_; }
  const FailedAnimationLoads& failed() const { return failed_; }

 private:
  std::unique_ptr<text::OwnTaskSet> tasks_;
  text::AsyncFetch fetch_;
  FetchedAnimations fetched_;
  FailedAnimationLoads failed_;
};

}  // namespace quillmere::plugins::animation
