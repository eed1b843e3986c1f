#pragma once

// A pdf renderer on the null back end with a world around it: page elements spawned with their
// components, frames run through begin_frame and prepare on a clock that moves only when told, and loads
// through the real cached fetch against a loopback server whose replies the test scripts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "loader/page_loader.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/pdf/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "render/pdf_renderer.hpp"
#include "support/eventually.hpp"
#include "support/loopback_http_server.hpp"

namespace quillmere::plugins::pdf::testing {

// A page of one glyph drawn once: enough to tell a document from none.
inline std::string small_page_svg() {
  return R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 100 50">)~"
         R"~(<defs><path id="g" d="M0 0 L4 0 L4 4 Z"/></defs><use xlink:href="#g"/></svg>)~";
}

// Serves every "/pages/…" target with a small page unless the test scripted another reply for it.
class PageServer {
 public:
  using Script = std::function<kavelo::testing::HttpReply(const std::string& target, std::size_t index)>;

  PageServer()
      : server_([this](const kavelo::testing::SeenRequest& request, std::size_t index) { return reply(request, index); }) {}

  std::string url(std::string_view target) const { return server_.url(target); }
  std::size_t request_count() const { return server_.request_count(); }
  std::vector<std::string> targets() const {
    std::vector<std::string> seen;
    for (const auto& request : server_.requests()) seen.push_back(request.target);
    return seen;
  }
  std::size_t requests_for(std::string_view target) const {
    const auto seen = targets();
    return static_cast<std::size_t>(std::ranges::count(seen, std::string(target)));
  }
  void script(Script script) {
    const std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }

 private:
  kavelo::testing::HttpReply reply(const kavelo::testing::SeenRequest& request, std::size_t index) {
    {
      const std::lock_guard lock(mutex_);
      if (script_) return script_(request.target, index);
    }
    return kavelo::testing::HttpReply::ok(small_page_svg());
  }

  std::mutex mutex_;
  Script script_;
  kavelo::testing::LoopbackHttpServer server_;
};

struct FrameOutcome {
  std::vector<renderer::DrawItem> items;
  std::vector<core::Entity> reprepare_requests;
};

class PdfBoard : public ::testing::Test {
 protected:
  PdfBoard()
      : device_(std::make_shared<gpu::null::NullDevice>()),
        state_(renderer::headless_gpu_state(device_)),
        renderer(std::make_unique<PageLoads>(), clock) {
    utils::clear_base_url();
    utils::clear_cache_dir();
  }
  ~PdfBoard() override {
    utils::clear_base_url();
    utils::clear_cache_dir();
  }

  core::Entity add_page(const std::string& url, float width = 200, float height = 100) {
    const core::Entity entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, core::Transform{{0, 0}, {1, 1}, 0, 0}));
    PdfPageSource source;
    source.svg_url = url;
    source.width = width;
    source.height = height;
    EXPECT_TRUE(world.insert_component(entity, source));
    EXPECT_TRUE(world.insert_component(entity, core::BoundingBox{{-width / 2, -height / 2}, {width / 2, height / 2}}));
    visible.insert(entity);
    return entity;
  }

  void set_url(core::Entity entity, const std::string& url) {
    auto source = world.get_mut<PdfPageSource>(entity);
    ASSERT_TRUE(source);
    source->svg_url = url;
  }

  // One engine frame over the given pages, with only them in view.
  FrameOutcome frame(const std::vector<core::Entity>& pages) {
    visible = {};
    for (const core::Entity page : pages) visible.insert(page);
    renderer.begin_frame();
    renderer::FrameContext context;
    context.gpu = &state_;
    context.visible = &visible;
    FrameOutcome outcome;
    renderer.prepare(world, pages, context, outcome.items);
    outcome.reprepare_requests = std::move(context.reprepare_requests);
    return outcome;
  }

  void advance_ms(int milliseconds) { clock.advance(std::chrono::milliseconds(milliseconds)); }

  // Runs the loads until the one in flight has handed in its result (the next frame takes it in).
  bool wait_for_result() {
    return kavelo::test::eventually([this] {
      renderer.begin_frame();
      return !renderer.load_results().borrow()->empty();
    });
  }

  bool loaded(const std::string& url) const {
    const auto found = renderer.documents().find(url);
    return found != renderer.documents().end() && std::holds_alternative<DocumentLoaded>(found->second);
  }
  const DocumentState* state_of(const std::string& url) const {
    const auto found = renderer.documents().find(url);
    return found == renderer.documents().end() ? nullptr : &found->second;
  }

  // Loads one page from its first frame to its document: debounce, load, intake.
  void load_pages_in_view(const std::vector<core::Entity>& in_view) {
    frame(in_view);
    advance_ms(150);
    frame(in_view);
    ASSERT_TRUE(renderer.in_flight_url().has_value());
    ASSERT_TRUE(wait_for_result());
    frame(in_view);
  }

  gpu::null::NullDevice& device() { return *device_; }
  const renderer::GpuState& gpu_state() const { return state_; }

  core::WorldContext world;
  utils::ManualClock clock;
  core::EntitySet visible;

 private:
  std::shared_ptr<gpu::null::NullDevice> device_;
  renderer::GpuState state_;

 protected:
  PdfRenderer renderer;
  PageServer server;
};

}  // namespace quillmere::plugins::pdf::testing
