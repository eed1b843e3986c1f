#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/plugins/svg/model/icon_atlas.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/fonts/font_loads.hpp"

namespace quillmere::plugins::svg {

// The log target of the icon code.
inline constexpr std::string_view svg_log_target = "quillmere_plugin_svg::plugin";

struct LoadedIconAtlas {
  std::string url;  // as requested, before resolution against the asset base: the renderer's key
  IconAtlas atlas;
};

struct FailedIconAtlas {
  std::string url;
  std::string error;
};

// The two lists that atlas loads append to and the renderer empties. Shared by reference count between
// the renderer and every running load, borrowed only on the engine's thread and only for one append or
// drain, never across an await.
class LoadedIconAtlases : public text::SharedCell<std::vector<LoadedIconAtlas>> {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_svg::loaded_icon_atlases";
  LoadedIconAtlases() : SharedCell(type_name) {}
};

class FailedIconAtlases : public text::SharedCell<std::vector<FailedIconAtlas>> {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_svg::failed_icon_atlases";
  FailedIconAtlases() : SharedCell(type_name) {}
};

// One atlas load: fetches `url` through `fetch` (relative paths against the asset base, a cached copy
// without a request), parses it on this task's thread and appends exactly one record: (url, atlas) to
// `loaded`, or (url, error text) to `failed` after logging "[SVG] Atlas load failed: " with the URL
// (without its query, which may hold a signature) and the error. `fetch` must outlive the task.
boost::asio::awaitable<void> load_icon_atlas(const text::AsyncFetch& fetch, std::string url, LoadedIconAtlases loaded,
                                             FailedIconAtlases failed);

// Starts load_icon_atlas detached on the spawner's context (the engine's task set).
void start_icon_atlas_load(const text::TaskSpawner& spawner, text::AsyncFetch fetch, std::string url,
                           LoadedIconAtlases loaded, FailedIconAtlases failed);

}  // namespace quillmere::plugins::svg
