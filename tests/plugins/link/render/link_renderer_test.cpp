// The favicon side of the link renderer on the null back end: one load per address, textures in the frame
// that collects them, failures and their warning, pruning, and the frames it asks for while loading.

#include "render/link_renderer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "loader/favicon_loader.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"

namespace quillmere::plugins::link {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Follows favicon entries of a LinkElementRenderer from the frame that first asks for them to the
// frame that prunes them, while a null GPU device records what is created. LinkBoard owns the
// device, the world and the renderer; its frame() runs prepare, and settle() or wait_for_result()
// polls the loader until a fetch has answered. A load takes one frame to start, polling to bring
// back its result and a further frame to become a texture or a failure. The fetch runs in the
// background and shares only a counter and a gate with the board.
const std::string site_favicon = "https://api.kavelo.local/link/favicon?url=https%3A%2F%2Fsecret.example%2Fdoc";

// A renderer whose loads never touch the network: a fetch answers "404" for addresses ending in "missing"
// and a decodable 1 × 1 picture for the rest, and counts what it was asked.
struct LinkBoard {
  LinkBoard()
      : device(std::make_shared<gpu::null::NullDevice>()), state(renderer::headless_gpu_state(device)) {
    // The fetch captures these shared pointers and not the board, so a download still running
    // during teardown keeps its counter and gate alive.
    auto fetches = fetched;
    auto gate = held;
    auto loads = std::make_unique<FaviconLoads>([fetches, gate](const std::string& url, bool, std::stop_token) {
      fetches->fetch_add(1);
      {
        // A test that holds the answers back decides when they come.
        std::unique_lock lock(gate->mutex);
        // The predicate is checked before sleeping, so a release that came before the fetch got
        // here is not missed, and a board that never holds lets it straight through.
        gate->opened.wait(lock, [&] { return !gate->holding; });
      }
      if (url.ends_with("missing")) return utils::FetchResult(std::unexpected(std::string("HTTP error: 404 Not Found")));
      return utils::FetchResult(one_pixel_gif());
    });
    renderer = std::make_unique<LinkElementRenderer>(std::move(loads));
    const auto made = renderer->set_up(state);
    EXPECT_TRUE(made) << (made ? "" : made.error().message);
    // Drops what set_up recorded, so the counts in the tests cover only the frames that follow.
    device->clear();
  }
  // Releasing comes first: a fetch still held at the gate could not answer, and settle() would
  // wait for it in vain until its time ran out.
  ~LinkBoard() {
    release();
    settle();
  }

  // Downloads answer only once released.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool holding = false;
  };
  void hold() {
    std::lock_guard lock(held->mutex);
    held->holding = true;
  }
  void release() {
    {
      std::lock_guard lock(held->mutex);
      held->holding = false;
    }
    held->opened.notify_all();
  }

  static std::vector<std::uint8_t> one_pixel_gif() {
    // GIF89a, 1 × 1, a two-colour table, one image of one pixel.
    return {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
  }

  // By default a 100 × 100 element at the origin: at zoom 1 it gets a badge, and with it its favicon.
  core::Entity add_link(const std::string& url, std::optional<std::string> favicon, core::Vec2 at = {0.0f, 0.0f},
                        float half = 50.0f) {
    const core::Entity entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, core::EntityLink{url, std::move(favicon)}));
    EXPECT_TRUE(world.insert_component(entity, core::Transform{at, {1.0f, 1.0f}, 0.0f, 0.0f}));
    EXPECT_TRUE(world.insert_component(entity, core::BoundingBox{{-half, -half}, {half, half}}));
    entities.push_back(entity);
    return entity;
  }

  std::vector<renderer::DrawItem> frame(bool rebuild_all = false) {
    renderer::FrameContext context;
    context.gpu = &state;
    context.rebuild_all = rebuild_all;
    context.camera = camera;
    std::vector<renderer::DrawItem> items;
    std::vector<core::Entity> alive;
    for (const core::Entity entity : entities) {
      // Despawned links stay in entities, so they are left out here and the renderer is handed
      // only links that still exist.
      if (world.world.contains(entity)) alive.push_back(entity);
    }
    renderer->prepare(world, alive, context, items);
    // Cleared after prepare and not before, so a spawn or despawn made between two frames is still
    // on record when the next one runs.
    world.changes.clear();
    return items;
  }
  // Runs the loads until every one has handed in its item (the background fetch answers at once).
  void settle() {
    kavelo::test::eventually([&] {
      renderer->loads().poll();
      for (const auto& [url, state] : renderer->favicons()) {
        (void)url;
        if (!std::holds_alternative<FaviconLoading>(state)) continue;
        // One waiting upload or failure is enough, whichever address it belongs to; the tests here
        // have a single address in flight.
        if (renderer->loads().pending_uploads().borrow()->empty() && renderer->loads().failures().borrow()->empty()) {
          return false;
        }
      }
      // Also reached at once when the map holds no Loading entry, which lets the destructor call
      // this on a board that asked for nothing.
      return true;
    });
  }
  // Runs the loads until a result waits to be handled, whatever the map holds.
  void wait_for_result() {
    // Looks at the result queues alone, for the case where the entry was pruned before its fetch
    // answered: settle() would find nothing Loading and return too early.
    EXPECT_TRUE(kavelo::test::eventually([&] {
      renderer->loads().poll();
      return !renderer->loads().pending_uploads().borrow()->empty() || !renderer->loads().failures().borrow()->empty();
    }));
  }
  const FaviconState* favicon(const std::string& url) const {
    const auto found = renderer->favicons().find(url);
    return found == renderer->favicons().end() ? nullptr : &found->second;
  }

  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  renderer::Camera camera{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
  std::shared_ptr<std::atomic<int>> fetched = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<Gate> held = std::make_shared<Gate>();
  // Declared after device and state, so it is destroyed before them.
  std::unique_ptr<LinkElementRenderer> renderer;
  core::WorldContext world;
  std::vector<core::Entity> entities;
};

TEST(LinkFavicons, TwoLinksOfOneAddressShareOneLoadAndShowItInTheSameFrame) {
  LinkBoard board;
  board.add_link("https://secret.example/doc", site_favicon);
  // The fragment makes this a different link, but the load is keyed by the favicon address, which
  // is the same.
  board.add_link("https://secret.example/doc#2", site_favicon);
  board.frame();
  ASSERT_NE(board.favicon(site_favicon), nullptr);
  EXPECT_TRUE(std::holds_alternative<FaviconLoading>(*board.favicon(site_favicon)));
  EXPECT_TRUE(board.renderer->keep_animating());
  // While something loads the renderer wants another frame in 50 ms; once nothing does, the delay
  // is empty.
  EXPECT_EQ(board.renderer->redraw_delay_ms(), 50.0);
  board.settle();
  // settle() leaves the result in its queue; this frame takes it out and creates the texture and
  // the bind group before prepare returns.
  board.frame();
  EXPECT_EQ(board.fetched->load(), 1);
  ASSERT_TRUE(std::holds_alternative<FaviconLoaded>(*board.favicon(site_favicon)));
  EXPECT_EQ(board.device->count_calls("create_texture link_favicon_texture"), 1u);
  EXPECT_EQ(board.device->count_calls("create_bind_group link_favicon_bind_group"), 1u);
  const auto written = std::ranges::find(board.device->writes(), std::string("link_favicon_texture"),
                                         &gpu::null::RecordedWrite::label);
  ASSERT_NE(written, board.device->writes().end());
  EXPECT_EQ(written->size.width, 1u) << "a 1 x 1 favicon is a 1 x 1 texture";
  EXPECT_EQ(written->size.height, 1u);
  EXPECT_EQ(written->data.size(), 4u);
  EXPECT_FALSE(board.renderer->keep_animating());
  EXPECT_EQ(board.renderer->redraw_delay_ms(), std::nullopt);
}

TEST(LinkFavicons, AFailureWarnsOnceWithoutTheQueryAndIsNotFetchedAgainWhileItLives) {
  kavelo::testing::LogCapture log;
  LinkBoard board;
  // The ending makes the fetch answer 404, and the word private in the query gives the log check
  // something to find if the address were printed whole.
  const std::string missing = "https://api.kavelo.local/link/favicon?url=private-missing";
  board.add_link("https://private.example/", missing);
  board.frame();
  board.settle();
  board.frame();
  // A second frame after the failure would start another fetch if the Failed entry did not stay in
  // the map.
  board.frame();
  ASSERT_NE(board.favicon(missing), nullptr);
  EXPECT_EQ(std::get<FaviconFailed>(*board.favicon(missing)).error, "HTTP error: 404 Not Found");
  EXPECT_EQ(board.fetched->load(), 1);
  int warnings = 0;
  for (const std::string& line : log.lines()) {
    if (line.find("Favicon load failed for https://api.kavelo.local/link/favicon: HTTP error: 404 Not Found") !=
        std::string::npos) {
      ++warnings;
    }
    EXPECT_THAT(line, Not(HasSubstr("private"))) << "the user's link stays out of the log";
  }
  EXPECT_EQ(warnings, 1);
}

TEST(LinkFavicons, ArrowLinksAskForNothing) {
  LinkBoard board;
  board.renderer->configure(nlohmann::json{{"currentOrigin", "https://kavelo.local"}, {"currentBoardId", "b1"}});
  // Both this link and the mailto one carry a favicon address, so an empty map shows that the kind
  // of link decided, not a missing address.
  board.add_link("https://kavelo.local/board/b1?entity_id=4", site_favicon);
  board.add_link("mailto:someone@example.com", site_favicon);
  board.add_link("https://no-favicon.example/", std::nullopt);
  board.frame();
  EXPECT_TRUE(board.renderer->favicons().empty());
  EXPECT_FALSE(board.renderer->keep_animating());
}

TEST(LinkFavicons, SettingsForEveryRendererKeepTheOpenBoard) {
  LinkBoard board;
  board.renderer->configure(nlohmann::json{{"currentOrigin", "https://kavelo.local"}, {"currentBoardId", "b1"}});
  // Neither this call nor the next names the origin or the board; if a missing key reset them, the
  // link below would count as foreign and start a load.
  board.renderer->configure(nlohmann::json{{"windowFocused", false}});
  board.renderer->configure(nlohmann::json{{"tabVisible", true}});
  board.add_link("https://kavelo.local/board/b1", site_favicon);
  board.frame();
  EXPECT_TRUE(board.renderer->favicons().empty()) << "a link to the open board still asks for no favicon";
}

TEST(LinkFavicons, ALinkDeletedWhileLoadingIsPrunedAgainAfterItsLateResult) {
  LinkBoard board;
  // Held before the first frame, so the fetch cannot answer until the entry has been pruned.
  board.hold();
  const core::Entity link = board.add_link("https://secret.example/doc", site_favicon);
  board.frame();
  ASSERT_TRUE(board.world.despawn(link));
  board.frame();  // the despawn prunes the Loading entry
  EXPECT_EQ(board.favicon(site_favicon), nullptr);
  board.release();
  board.wait_for_result();
  board.frame();  // the late result makes a fresh entry
  ASSERT_NE(board.favicon(site_favicon), nullptr);
  EXPECT_TRUE(std::holds_alternative<FaviconLoaded>(*board.favicon(site_favicon)));
  // Nothing changed in the world since the last frame, so rebuild_all is what makes the renderer
  // check its entries against the live links.
  board.frame(true);  // the next full frame prunes it
  EXPECT_TRUE(board.renderer->favicons().empty());
}

TEST(LinkFavicons, WithoutADeviceNothingIsAskedForOrUploaded) {
  LinkBoard board;
  board.add_link("https://secret.example/doc", site_favicon);
  renderer::FrameContext context;  // no GPU this frame
  std::vector<renderer::DrawItem> items;
  board.renderer->prepare(board.world, board.entities, context, items);
  EXPECT_TRUE(board.renderer->favicons().empty());
  EXPECT_EQ(board.fetched->load(), 0);
}

}  // namespace
}  // namespace quillmere::plugins::link
