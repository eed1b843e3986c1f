// An uploaded PDF placed on a board engine built from the built-in plug-in list, through the settings the
// application makes of the service's answer: the first page from the upload, the others from the page
// layout, each activating the page tool once.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/media_upload.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/pdf/components.hpp"
#include "quillmere/renderer/host/board_input.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "plugins/pdf/render/pdf_board.hpp"
#include "support/eventually.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::pdf {
namespace {

using nlohmann::json;

// The host runs on a null GPU device with a manual clock, and `PageServer` supplies the page
// addresses that go into the upload answer. Tests activate tools or send input, call `frame()` to
// let the board act, then read the result back from the world through `pages()` and `placed_at()`.
class UploadedPdfOnBoard : public ::testing::Test {
 protected:
  UploadedPdfOnBoard() {
    // The base address and the cache directory are set through free functions, not on the host, so
    // they are cleared here and again in the destructor. Otherwise a value left by one test could
    // reach the next.
    utils::clear_base_url();
    utils::clear_cache_dir();
    auto state = renderer::headless_gpu_state(device);
    // Set before the state is moved into the build options. It has to be the format of the target
    // texture created below.
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock, std::move(state)});
    auto texture = device->create_texture({"pdf_upload_target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm,
                                           gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    target = *(*texture)->create_view();
    host->set_id_ordinal(3);
    // One frame runs before each test body, so a test starts from a host that has already been
    // updated once.
    frame();
  }
  ~UploadedPdfOnBoard() override {
    // The host goes first, so it is already gone when the settings it ran under are cleared.
    host.reset();
    utils::clear_base_url();
    utils::clear_cache_dir();
  }

  void frame() {
    // Time moves only here, 16 ms per call, so code that reads the clock sees a new time on each
    // update. The 64 × 64 passed on is the size of the target texture.
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  // Sorted by page index because the query promises no order. With three pages numbered 0 to 2,
  // `placed[index]` in the tests is therefore the page with that index.
  std::vector<core::Entity> pages() {
    std::vector<core::Entity> out;
    for (auto [entity, source] : host->world.query<const PdfPageSource>()) {
      (void)source;
      out.push_back(entity);
    }
    std::ranges::sort(out, {}, [&](core::Entity entity) { return host->world.get<PdfPageSource>(entity)->page_index; });
    return out;
  }

  // An entity without a transform gives no value, so a test can stop with an assertion instead of
  // dereferencing nothing.
  std::optional<core::Vec2> placed_at(core::Entity entity) {
    const auto transform = host->world.get<core::Transform>(entity);
    if (!transform) return std::nullopt;
    return transform->position;
  }

  // The service's answer to the upload of a three-page document of 100 × 200 pages.
  json three_page_answer() const {
    // `{n}` in the template stands for the zero-based page index: index 2 becomes
    // `/pages/2.svg?sig=s`, with the query kept. The name is not ASCII, so the checks on it also
    // show that its UTF-8 text arrives unchanged.
    return json{{"docId", "doc-3"},
                {"pageCount", 3},
                {"pageWidth", 100.0},
                {"pageHeight", 200.0},
                {"pageSvgUrlTemplate", server.url("/pages/{n}.svg?sig=s")},
                {"sourceObjectKey", "boards/b/pdf/k"},
                {"sourceName", "Отчёт.pdf"}};
  }

  // Members are destroyed from the bottom up, so the server, the clock and the device outlive the
  // host. Keep the host below them: it is built with a pointer to the clock.
  testing::PageServer server;
  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  std::shared_ptr<gpu::TextureView> target;
};

TEST_F(UploadedPdfOnBoard, AThreePageUploadMakesThreePagesWhereTheLayoutPutsThem) {
  // With zoom 1 around the origin, all three pages lie in view. The load check at the end depends
  // on this, as it waits for a request from each of them.
  host->set_initial_view(renderer::Host::SavedView{0.0f, 0.0f, 1.0f});
  const auto first = kavelo::app::pdf_first_page_settings(three_page_answer(), "", 40.0f, -30.0f);
  ASSERT_TRUE(first);
  const auto layout = kavelo::app::pdf_pages_layout(*first);
  ASSERT_TRUE(layout);
  host->activate_tool("pdf", *first);
  kavelo::app::spawn_pdf_pages(*host, *layout);
  EXPECT_TRUE(pages().empty()) << "the pages wait for the frame";

  frame();
  const auto placed = pages();
  ASSERT_EQ(placed.size(), 3u);
  // After the last page is placed, the board is back on the select tool and the page tool is not
  // left waiting for a press.
  EXPECT_EQ(host->tools.active(), "select");
  EXPECT_TRUE(host->interaction.borrow()->selection.empty()) << "pages placed for an upload take no selection";
  for (std::uint32_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    const json settings = kavelo::app::pdf_page_settings(*layout, index);
    const auto position = placed_at(placed[index]);
    ASSERT_TRUE(position);
    EXPECT_FLOAT_EQ(position->x, settings["x"].get<float>());
    EXPECT_FLOAT_EQ(position->y, settings["y"].get<float>());
    // The literal numbers check the layout itself, which a comparison with its own settings could
    // not do. Pages are 100 wide and step by 120, leaving a gap of 20: x is 40, 160 and 280, while
    // y stays at -30.
    EXPECT_FLOAT_EQ(position->x, 40.0f + 120.0f * static_cast<float>(index));
    EXPECT_FLOAT_EQ(position->y, -30.0f);
    const PdfPageSource source = *host->world.get<PdfPageSource>(placed[index]);
    EXPECT_EQ(source.page_index, index);
    EXPECT_EQ(source.page_count, 3u);
    EXPECT_EQ(source.svg_url, server.url("/pages/" + std::to_string(index) + ".svg?sig=s"));
    EXPECT_EQ(source.svg_url, settings["svgUrl"].get<std::string>());
    EXPECT_EQ(source.doc_id, "doc-3");
    EXPECT_EQ(source.source_name, "Отчёт.pdf");
    EXPECT_EQ(source.width, 100.0f);
  }

  // Each page in view asks for its own address, once.
  const bool all_asked = kavelo::test::eventually(
      [&] {
        // Each poll runs a frame, because the board gets no other updates while the test waits.
        frame();
        return server.requests_for("/pages/0.svg?sig=s") > 0 && server.requests_for("/pages/1.svg?sig=s") > 0 &&
               server.requests_for("/pages/2.svg?sig=s") > 0;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(all_asked) << "requests: " << json(server.targets()).dump();
  // The extra frames give a repeated request time to show up. Since each of the three addresses
  // was asked for at least once, a total of 3 means exactly once each.
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(server.request_count(), 3u) << "one load per address: " << json(server.targets()).dump();
}

TEST_F(UploadedPdfOnBoard, WithoutSpawnTheFirstPageWaitsForAPressAndIsPlacedSelectedUnderIt) {
  host->set_initial_view(renderer::Host::SavedView{0.0f, 0.0f, 1.0f});
  auto first = kavelo::app::pdf_first_page_settings(three_page_answer(), "", 0.0f, 0.0f);
  ASSERT_TRUE(first);
  // Dropping this key is the only change from the settings used for an upload, so the different
  // behaviour below comes from it alone.
  first->erase("spawn");
  host->activate_tool("pdf", *first);
  EXPECT_EQ(host->tools.active(), "pdf");
  frame();
  EXPECT_TRUE(pages().empty()) << "without \"spawn\" the page waits for a press";

  // 50 right of and 20 below the middle of the 1280 × 720 canvas, at zoom 1 around the origin.
  renderer::board_input::Pointer down;
  down.x = 690.0f;
  down.y = 380.0f;
  down.button = 0;
  down.buttons = 1;
  down.phase = renderer::PointerPhase::down;
  host->handle_pointer_input(down);
  frame();
  const auto placed = pages();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(host->tools.active(), "select");
  // Unlike pages placed for an upload, a page placed by a press becomes the whole selection.
  EXPECT_EQ(host->interaction.borrow()->selection, (std::vector<core::Entity>{placed[0]}));
  const auto position = placed_at(placed[0]);
  ASSERT_TRUE(position);
  // The settings were made with position (0, 0), so ending near (50, 20) shows that the press
  // decides the place.
  EXPECT_NEAR(position->x, 50.0f, 0.5f);
  EXPECT_NEAR(position->y, 20.0f, 0.5f);
  EXPECT_EQ(host->world.get<PdfPageSource>(placed[0])->svg_url, server.url("/pages/0.svg?sig=s"));
}

}  // namespace
}  // namespace quillmere::plugins::pdf
