/*
 * Builds small atlases of square glyphs in a temporary folder, starts a local service over that
 * folder and points the asset settings at it before the renderer is created. Icons spawned through
 * the fixture join a list that a frame prepares by default, and frames run singly or until loading
 * goes quiet. Results are read from the draw items, the refresh list, the renderer's instance
 * records and the service's request log.
 */
#pragma once

// A world of icons, the svg renderer on the null device and the local service serving the atlases the test
// writes into its asset folder, fetched through the renderer's own loads and the shared cached fetch as in
// the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelo/local_service/service.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/svg/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "render/svg_renderer.hpp"
#include "support/eventually.hpp"
#include "support/icon_atlas_writer.hpp"
#include "support/quick_service.hpp"
#include "support/test_folder.hpp"

namespace quillmere::plugins::svg::testing {

inline constexpr const char* icons_url = "/assets/svg/icons.atlas";
inline constexpr const char* smiles_url = "/assets/emoji/smiles/emoji.atlas";
inline constexpr const char* system_url = "/assets/emoji/system_emoji.atlas";
// Unlike the three above, the constructor writes no file for this URL.
inline constexpr const char* missing_url = "/assets/svg/missing.atlas";

// Glyphs named by `names`, each one filled square (the first red, the others green).
inline std::vector<std::uint8_t> square_atlas(const std::vector<std::string>& names) {
  kavelo::test::IconAtlasFile file;
  file.names = names;
  for (std::size_t g = 0; g < names.size(); ++g) {
    // `curves` is flat with six floats to a curve, so size / 6 is the index of this glyph's first
    // curve: 0 for the first glyph, 4 for the second, once 24 floats are in.
    const auto first = static_cast<std::uint32_t>(file.curves.size() / 6);
    const float lo = 0.2f, hi = 0.8f;
    const float corners[5][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}};
    for (int i = 0; i < 4; ++i) {
      const float* a = corners[i];
      const float* b = corners[i + 1];
      // Start, control point, end. The control point is the midpoint, which keeps the curve a
      // straight edge; the fifth corner repeats the first so that the fourth edge closes the
      // square.
      file.curves.insert(file.curves.end(), {a[0], a[1], (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, b[0], b[1]});
    }
    // A pair per glyph: first path, then path count. The index is taken before the path is added
    // below, so the second glyph gets (1, 1).
    file.glyph_path_ranges.push_back(static_cast<std::uint32_t>(file.paths.size()));
    file.glyph_path_ranges.push_back(1);
    file.paths.push_back({first, 4, 0, g == 0 ? 0xFF0000FFu : 0xFF00FF00u, 0, 0.0f, 0, 0});
  }
  return kavelo::test::write_icon_atlas(file);
}

class SvgBoard : public ::testing::Test {
 protected:
  SvgBoard()
      : folder_(kavelo::testing::temp_folder_for_test("svg-board-")),
        device_(std::make_shared<gpu::null::NullDevice>()),
        state_(renderer::headless_gpu_state(device_)) {
    // Wiped first, so neither atlases nor cached files left by an earlier run can satisfy a load.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "cache");
    write_asset("svg/icons.atlas", square_atlas({"star", "heart", "folder"}));
    write_asset("emoji/smiles/emoji.atlas", square_atlas({"Thumbs up", "Heart"}));
    write_asset("emoji/system_emoji.atlas", square_atlas({"1f600", "2764-fe0f"}));
    auto options = kavelo::testing::quick_service_options();
    options.assets_dir = folder_ / "assets";
    auto started = kavelo::local_service::Service::start(std::move(options));
    EXPECT_TRUE(started) << (started ? "" : started.error());
    // A failed start is only recorded as a test failure: `service_` stays null, the base URL is
    // not set and requests_for() returns 0.
    if (started) service_ = std::move(*started);
    utils::set_cache_dir(folder_ / "cache");
    if (service_) utils::set_base_url("http://127.0.0.1:" + std::to_string(service_->port()));
    renderer_ = std::make_unique<SvgElementRenderer>();
    renderer_->init(state_);
    device_->clear();
  }
  ~SvgBoard() override {
    // The renderer goes first, while the device, the asset settings and the cache folder it was
    // working with still exist.
    renderer_.reset();
    utils::clear_base_url();
    utils::clear_cache_dir();
    std::filesystem::remove_all(folder_);
  }

  // `path` is relative to the service's asset root, so "svg/icons.atlas" is what icons_url asks
  // for. Writing the same path again replaces the file.
  void write_asset(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const auto file = folder_ / "assets" / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  core::Entity icon(const std::string& name, const std::string& atlas, float width = 24.0f, float height = 24.0f,
                    core::Vec2 at = {}) {
    const core::Entity entity = world_.spawn();
    SvgIconSource source;
    source.icon = name;
    source.atlas = atlas;
    source.width = width;
    source.height = height;
    EXPECT_TRUE(world_.insert_component(entity, source));
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{at, {1.0f, 1.0f}, 0.0f, 0.0f}));
    // Joins the default list of frame(), in spawn order.
    icons_.push_back(entity);
    return entity;
  }

  // One frame as the runtime runs the renderer's part of it: begin, then prepare of `entities` (every icon
  // when none are given). The refresh list it asked for is kept in `refresh_`.
  std::vector<renderer::DrawItem> frame(std::optional<std::vector<core::Entity>> entities = std::nullopt) {
    renderer_->begin_frame();
    renderer::FrameContext context;
    context.gpu = &state_;
    std::vector<renderer::DrawItem> items;
    // An empty list differs from no list: it prepares nothing, while nullopt falls back to
    // `icons_`.
    const std::vector<core::Entity>& list = entities ? *entities : icons_;
    renderer_->prepare(world_, list, context, items);
    refresh_ = std::move(context.reprepare_requests);
    // Cleared after prepare, so the next frame sees only changes made since this one.
    world_.changes.clear();
    return items;
  }
  // Frames until no load runs and no result waits, as the runtime keeps animating for them.
  bool settle(std::optional<std::vector<core::Entity>> entities = std::nullopt) {
    // Returns whether loading went quiet in time. The draw items are dropped, and `refresh_` holds
    // the list of the last frame run.
    return kavelo::test::eventually([&] {
      frame(entities);
      return !renderer_->keep_animating();
    });
  }

  std::size_t requests_for(const std::string& path) const {
    if (!service_) return 0;
    const auto requests = service_->requests();
    return static_cast<std::size_t>(
        std::ranges::count_if(requests, [&](const auto& request) { return request.path == path; }));
  }

  // Points into the renderer's own record, so read it before running further frames; null when the
  // entity has no record.
  const StrokeIconInstance* instance_of(core::Entity entity) const {
    const IconInstanceRecord* record = renderer_->icon_instances().find(entity);
    return record ? &record->instance : nullptr;
  }
  std::string atlas_of(core::Entity entity) const {
    const IconInstanceRecord* record = renderer_->icon_instances().find(entity);
    return record ? renderer_->atlas_url(record->atlas) : std::string();
  }

  std::filesystem::path folder_;
  // Must stay declared before `state_`, which is initialised from it.
  std::shared_ptr<gpu::null::NullDevice> device_;
  renderer::GpuState state_;
  std::unique_ptr<kavelo::local_service::Service> service_;
  std::unique_ptr<SvgElementRenderer> renderer_;
  core::WorldContext world_;
  std::vector<core::Entity> icons_;
  std::vector<core::Entity> refresh_;
};

}  // namespace quillmere::plugins::svg::testing
