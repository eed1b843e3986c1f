// Pages out of view on the board engine host: a page the host prepared while it could not be seen still
// asks for its document once the view comes to it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/plugins/pdf/pdf_plugin.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "render/pdf_board.hpp"
#include "support/eventually.hpp"
#include "support/host_harness.hpp"
#include "support/snapshot_elements.hpp"

namespace quillmere::plugins::pdf {
namespace {

using core::Entity;
using kavelo::test::TestHost;
using kavelo::test::TestHostOptions;
using nlohmann::json;

TestHostOptions host_with_pdf_pages() {
  TestHostOptions options;
  options.plugins.push_back(std::make_unique<PdfPlugin>());
  // Loads through the shared cached fetch, debounced by the system clock as in the program.
  options.renderers.push_back(std::make_unique<PdfRenderer>());
  return options;
}

// A board-wide resource whose replacement makes the host look at every element again, as the members'
// pictures do when they arrive.
struct BoardMarker {
  int generation = 0;
};

class PdfPagesOutOfView : public ::testing::Test {
 protected:
  PdfPagesOutOfView() {
    utils::clear_base_url();
    utils::clear_cache_dir();
  }
  ~PdfPagesOutOfView() override {
    utils::clear_base_url();
    utils::clear_cache_dir();
  }

  // One page far to the right of the view the host starts with (centred on the origin at zoom 1).
  Entity load_page_out_of_view() {
    const json page{{"type", "pdf.page"}, {"docId", "doc-far"}, {"pageIndex", 0}, {"pageCount", 1},
                    {"svgUrl", server.url("/pages/far.svg")}, {"urlTemplate", server.url("/pages/far.svg")},
                    {"width", 400.0}, {"height", 300.0}, {"x", 6000.0}, {"y", 0.0}};
    const auto loaded = kavelo::test::load_snapshot_elements(*host, {page});
    EXPECT_EQ(loaded.size(), 1u);
    return loaded.empty() ? Entity{} : loaded.front();
  }

  // Frames, the host's clock moving with them, until the page's document was asked for.
  bool document_requested() {
    return kavelo::test::eventually([this] {
      host.frame_after(std::chrono::milliseconds(16));
      return server.requests_for("/pages/far.svg") != 0;
    });
  }

  testing::PageServer server;
  TestHost host{host_with_pdf_pages()};
};

TEST_F(PdfPagesOutOfView, APagePreparedOutOfViewByAFullRebuildLoadsWhenTheViewComesToIt) {
  load_page_out_of_view();
  for (int i = 0; i < 5; ++i) host.frame_after(std::chrono::milliseconds(16));
  // Every element is prepared again, the page among them although it is out of view.
  host->set_board_resource(BoardMarker{1});
  for (int i = 0; i < 5; ++i) host.frame_after(std::chrono::milliseconds(200));
  ASSERT_EQ(server.request_count(), 0u) << "nothing is fetched for a page out of view";

  host->place_view(6000.0f, 0.0f, 1.0f);
  host->request_render();
  EXPECT_TRUE(document_requested()) << "the page in view asks for its document";
}

TEST_F(PdfPagesOutOfView, APageOutOfViewSinceTheBoardOpenedLoadsWhenTheViewComesToIt) {
  load_page_out_of_view();
  for (int i = 0; i < 5; ++i) host.frame_after(std::chrono::milliseconds(200));
  ASSERT_EQ(server.request_count(), 0u);

  host->place_view(6000.0f, 0.0f, 1.0f);
  host->request_render();
  EXPECT_TRUE(document_requested());
}

}  // namespace
}  // namespace quillmere::plugins::pdf
