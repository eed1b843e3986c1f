// Favicons of linked elements from the local service's favicon route, through the renderer's own loads and
// the shared cached fetch, as in the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kavelo/local_service/service.hpp"
#include "loader/favicon_loader.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "render/link_renderer.hpp"
#include "support/eventually.hpp"
#include "support/quick_service.hpp"
#include "support/test_folder.hpp"

namespace quillmere::plugins::link {
namespace {

class LinkFaviconsFromTheService : public ::testing::Test {
 protected:
  LinkFaviconsFromTheService()
      : cache_(kavelo::testing::temp_folder_for_test("link-service-cache-")),
        device_(std::make_shared<gpu::null::NullDevice>()),
        state_(renderer::headless_gpu_state(device_)) {
    std::filesystem::create_directories(cache_);
    // Base address and cache folder are settings outside the fixture, so they are put in place
    // before the renderer can start a load.
    utils::clear_base_url();
    utils::set_cache_dir(cache_);
    auto options = kavelo::testing::quick_service_options();
    options.assets_dir = std::filesystem::path(KAVELO_ASSET_DIR);
    auto started = kavelo::local_service::Service::start(std::move(options));
    EXPECT_TRUE(started) << (started ? "" : started.error());
    service_ = std::move(*started);
    EXPECT_TRUE(renderer_.set_up(state_));
  }
  ~LinkFaviconsFromTheService() override {
    renderer_.loads().poll();
    // The setting is cleared before the folder is removed, so it never names a deleted cache.
    utils::clear_cache_dir();
    std::filesystem::remove_all(cache_);
  }

  // The address the application writes for a link to `site`.
  std::string favicon_for(const std::string& encoded_site) const {
    // The port is known only once the service runs, and the site must come in already
    // percent-encoded, since it is appended as it stands.
    return "http://127.0.0.1:" + std::to_string(service_->port()) + "/api/v1/link/favicon?url=" + encoded_site;
  }
  core::Entity link(const std::string& site, const std::string& favicon) {
    const core::Entity entity = world_.spawn();
    // No Transform or bounds are added: the favicon is expected to load for a link without them.
    EXPECT_TRUE(world_.insert_component(entity, core::EntityLink{site, favicon}));
    linked_.push_back(entity);
    return entity;
  }
  void frame() {
    renderer::FrameContext context;
    context.gpu = &state_;
    std::vector<renderer::DrawItem> items;
    renderer_.prepare(world_, linked_, context, items);
    world_.changes.clear();
  }
  // Frames every few milliseconds, as the renderer asks for them, until nothing is loading any more.
  bool frames_until_settled() {
    return kavelo::test::eventually([&] {
      frame();
      // Read after the frame: before the first prepare nothing is loading, and the wait would end
      // at once.
      return !renderer_.keep_animating();
    });
  }
  std::size_t favicon_requests() const {
    const auto requests = service_->requests();
    // The path is compared without a query, so requests for both addresses are counted together.
    return static_cast<std::size_t>(std::ranges::count_if(
        requests, [](const auto& request) { return request.path == "/api/v1/link/favicon"; }));
  }
  const FaviconState& state_of(const std::string& url) const { return renderer_.favicons().at(url); }

  std::filesystem::path cache_;
  std::shared_ptr<gpu::null::NullDevice> device_;
  renderer::GpuState state_;
  std::unique_ptr<kavelo::local_service::Service> service_;
  // Declared after the service and the GPU state, so it is destroyed while both still exist.
  LinkElementRenderer renderer_;
  core::WorldContext world_;
  std::vector<core::Entity> linked_;
};

TEST_F(LinkFaviconsFromTheService, OneAddressIsOneRequestForEveryLinkAndAnUnknownSiteFailsOnce) {
  const std::string ours = favicon_for("https%3A%2F%2Fkavelo.local%2Fboards");
  const std::string unknown = favicon_for("https%3A%2F%2Funknown.example%2F");
  link("https://kavelo.local/boards", ours);
  link("https://www.kavelo.local/other", ours);
  link("https://unknown.example/", unknown);
  ASSERT_TRUE(frames_until_settled());
  EXPECT_TRUE(std::holds_alternative<FaviconLoaded>(state_of(ours)));
  ASSERT_TRUE(std::holds_alternative<FaviconFailed>(state_of(unknown)));
  EXPECT_EQ(std::get<FaviconFailed>(state_of(unknown)).error, "HTTP error: 404 Not Found");
  EXPECT_EQ(favicon_requests(), 2u) << "one per address, and a 404 is not tried again";
  EXPECT_EQ(device_->count_calls("create_texture link_favicon_texture"), 1u);

  // Another board engine (a fresh renderer) finds the favicon in the cache: no request.
  LinkElementRenderer next;
  // Its map of favicons starts empty, so an icon that appears without a new request has to come
  // from the cache.
  ASSERT_TRUE(next.set_up(state_));
  std::vector<renderer::DrawItem> items;
  renderer::FrameContext context;
  context.gpu = &state_;
  ASSERT_TRUE(kavelo::test::eventually([&] {
    next.prepare(world_, linked_, context, items);
    return !next.keep_animating();
  }));
  EXPECT_TRUE(std::holds_alternative<FaviconLoaded>(next.favicons().at(ours)));
  // Two requests from the first renderer plus one for the unknown site make 3, as the failure was
  // not kept in the cache.
  EXPECT_EQ(favicon_requests(), 3u) << "only the uncached 404 is asked again";
}

}  // namespace
}  // namespace quillmere::plugins::link
