// The start-up load over the real cached fetch, against a loopback server holding the generated assets.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <boost/asio/io_context.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/plugins/text/fonts/font_loads.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "support/loopback_http_server.hpp"

namespace {

using namespace quillmere::plugins::text;
using kavelo::testing::HttpReply;

// One refused file among 29 must cost one atlas and nothing else, and asking again must not reach
// the server.
TEST(FontLoopback, MissingBoldImageFailsAloneAndIsNotRetried) {
  const std::string bold_image = "/assets/fonts/Roboto-Bold-sdf/Roboto-Bold.png";
  kavelo::testing::LoopbackHttpServer server([&](const kavelo::testing::SeenRequest& request, std::size_t) {
    if (request.target == bold_image) return HttpReply::with_status(404, "Not Found");
    std::ifstream in(std::filesystem::path(KAVELO_ASSET_BASE_DIR) / std::filesystem::path(request.target).relative_path(),
                     std::ios::binary);
    if (!in) return HttpReply::with_status(404, "Not Found");
    return HttpReply::ok(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  });
  // The clock value gives each run its own folder, since files cached by an earlier run would
  // answer without the server and lower the request count.
  const auto cache = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) /
                     ("font-cache-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  // Both settings are global to the process, so they are set before the loads begin and cleared at
  // the end for the tests that follow.
  quillmere::utils::set_base_url(server.url(""));
  quillmere::utils::set_cache_dir(cache);

  boost::asio::io_context context;
  SharedFontLoader store;
  FontsChanged fonts_changed;
  FontLoads loads(store, fonts_changed, TaskSpawner(context));
  loads.start_initial_font_load();
  context.run();  // the downloads keep the context busy until the last atlas is in

  {
    // The enclosing block ends this borrow before borrow_mut is called further down.
    const auto fonts = store.borrow();
    const auto* bold = fonts->load_state(AtlasKind::Sdf, "roboto", FontStyle::Bold);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(std::get<AtlasFailed>(*bold).message, "HTTP error: 404 Not Found");
    int stored = 0;
    for (FontStyle style : {FontStyle::Regular, FontStyle::Bold, FontStyle::Italic, FontStyle::BoldItalic}) {
      // Each bool counts as 0 or 1: four styles with two atlases make 8, less the Bold SDF atlas
      // gives 7.
      stored += fonts->sdf_atlas_loaded("roboto", style) + fonts->vector_atlas_loaded("roboto", style);
    }
    EXPECT_EQ(stored, 7);
    EXPECT_FALSE(fonts->fonts_loading());
    EXPECT_TRUE(fonts->font_ready("roboto"));
    EXPECT_TRUE(fonts->font_ready("no-such-font"));  // unlisted: drawn with the default font
  }
  // 1 configuration, 4 * 2 SDF files and 4 * 5 vector files. The refused image is counted too, and
  // as the last file of its atlas it leaves none unasked.
  EXPECT_EQ(server.request_count(), 29u);

  // Later frames ask again; the failed key is not fetched a second time.
  store.borrow_mut()->request_font("roboto");
  loads.drain_font_requests();
  // The request above is ignored because the font is ready, so the failed key is queued by hand to
  // reach start_font_loads.
  loads.sdf_load_queue().push_back(FontKey{"roboto", FontStyle::Bold});
  loads.start_font_loads();
  context.restart();
  context.run();
  EXPECT_EQ(server.request_count(), 29u);

  quillmere::utils::clear_base_url();
  quillmere::utils::clear_cache_dir();
  std::filesystem::remove_all(cache);
}

}  // namespace
