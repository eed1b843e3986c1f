// The renderer's document schedule on the null back end: the 150 ms debounce, one load at a time, the
// intake of results, the hand-over to pages and the cache of eight documents, against a loopback server.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pdf_board.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "support/log_capture.hpp"
#include "support/test_folder.hpp"

namespace quillmere::plugins::pdf {
namespace {

using kavelo::testing::HttpReply;
using testing::PdfBoard;

// Drives the PDF renderer one frame at a time against a scripted server and checks its bookkeeping
// between frames. A load needs a fixed order of steps: a frame that sees the page, the clock moved
// past the debounce, a frame that starts the load, a wait for the result, and a frame that takes
// it. Tests that watch a load closely spell these steps out, while load_pages_in_view stands in
// for them where only the end state matters. Request counts and targets on the server confirm what
// the renderer reports about itself.
std::string page_target(int index) { return "/pages/" + std::to_string(index) + ".svg"; }

bool contains(const std::vector<core::Entity>& entities, core::Entity entity) {
  return std::ranges::find(entities, entity) != entities.end();
}

class DocumentSchedule : public PdfBoard {};

// All twenty pages enter in the same frame, so their debounces end together and only the
// one-at-a-time rule spaces the loads out.
TEST_F(DocumentSchedule, PagesLoadOneAtATimeInVisitingOrderAfterTheDebounce) {
  std::vector<core::Entity> pages;
  std::vector<std::string> urls;
  for (int index = 0; index < 20; ++index) {
    urls.push_back(server.url(page_target(index)));
    pages.push_back(add_page(urls.back()));
  }
  frame(pages);
  EXPECT_EQ(renderer.pending_loads().size(), 20u);
  // 149 ms and then 1 ms pin the boundary: nothing starts a millisecond early, and a load does
  // start at exactly 150 ms.
  advance_ms(149);
  frame(pages);
  EXPECT_FALSE(renderer.in_flight_url());
  EXPECT_EQ(server.request_count(), 0u) << "nothing before 150 ms";

  advance_ms(1);
  // Frame `index` takes result `index - 1` and starts load `index`. With index 0 there is nothing
  // to take and one request goes out; with index 1 the first result is taken and the count reaches
  // 2, hence `index + 1` after each wait.
  for (int index = 0; index < 20; ++index) {
    frame(pages);
    ASSERT_EQ(renderer.in_flight_url(), urls[index]) << "the next load starts in the frame that takes the last result";
    ASSERT_TRUE(wait_for_result());
    EXPECT_EQ(server.request_count(), static_cast<std::size_t>(index + 1)) << "never two in flight";
  }
  // The twentieth result is still waiting when the loop ends. This frame takes it, and with
  // nothing left pending the slot stays empty.
  frame(pages);
  EXPECT_FALSE(renderer.in_flight_url());
  std::vector<std::string> expected;
  for (int index = 0; index < 20; ++index) expected.push_back(page_target(index));
  EXPECT_EQ(server.targets(), expected) << "in visiting order";
}

TEST_F(DocumentSchedule, APageThatLeavesTheViewWithinTheDebounceNeverLoads) {
  const core::Entity passing = add_page(server.url(page_target(1)));
  const core::Entity staying = add_page(server.url(page_target(2)));
  frame({passing, staying});
  advance_ms(100);
  // At 100 ms the first page is missing from the view, which cancels its pending load. The other
  // page was first seen at 0 ms, and later frames don't restart its debounce, so at 200 ms its
  // load is due.
  frame({staying});
  advance_ms(100);
  frame({staying});
  ASSERT_EQ(renderer.in_flight_url(), server.url(page_target(2)));
  ASSERT_TRUE(wait_for_result());
  frame({staying});
  // The extra time would let a leftover load of the departed page become due, so the single target
  // below shows that it was really dropped.
  advance_ms(500);
  frame({staying});
  EXPECT_FALSE(renderer.in_flight_url());
  EXPECT_EQ(server.targets(), std::vector<std::string>{page_target(2)});
  EXPECT_TRUE(renderer.pending_loads().empty());
}

TEST_F(DocumentSchedule, TheEightMostRecentlyDrawnDocumentsStay) {
  std::vector<core::Entity> pages;
  std::vector<std::string> urls;
  for (int index = 0; index < 10; ++index) {
    urls.push_back(server.url(page_target(index)));
    pages.push_back(add_page(urls.back()));
  }
  for (int index = 0; index < 10; ++index) {
    // Loading one page per step makes the order of use equal to the index order, which the
    // expected list below depends on.
    load_pages_in_view({pages[index]});
    ASSERT_TRUE(loaded(urls[index])) << index;
  }
  // The list runs from the least to the most recently drawn. Ten loads against a limit of eight
  // push out urls[0] and urls[1], leaving urls[2] to urls[9].
  EXPECT_EQ(renderer.document_lru(), std::vector<std::string>(urls.begin() + 2, urls.end()));
  for (int index = 0; index < 10; ++index) EXPECT_EQ(loaded(urls[index]), index >= 2) << index;
  EXPECT_EQ(renderer.documents().size(), 8u);

  // A drawn page whose document was trimmed keeps its address and has it fetched again; while that load
  // runs only seven documents stay beside it.
  frame({pages[0]});
  advance_ms(150);
  frame({pages[0]});
  ASSERT_EQ(renderer.in_flight_url(), urls[0]);
  EXPECT_EQ(renderer.shown_urls().at(pages[0]), urls[0]);
  ASSERT_TRUE(wait_for_result());
  frame({pages[0]});
  EXPECT_EQ(server.requests_for(page_target(0)), 2u);
  EXPECT_TRUE(loaded(urls[0]));
  EXPECT_FALSE(loaded(urls[2])) << "the least recently drawn went";
  EXPECT_EQ(renderer.documents().size(), 8u);

  frame({pages[1]});
  advance_ms(150);
  frame({pages[1]});
  ASSERT_EQ(renderer.in_flight_url(), urls[1]);
  // urls[3] to urls[9] and urls[0] are loaded here. Starting the load of urls[1] removes none of
  // them, as its document has not arrived yet.
  std::size_t loaded_count = 0;
  for (const auto& url : urls) loaded_count += loaded(url) ? 1 : 0;
  EXPECT_EQ(loaded_count, 8u) << "trimming waits for the ninth document";
  ASSERT_TRUE(wait_for_result());
  frame({pages[1]});
  // Taking the ninth document brings the count back to eight. The count alone can't tell which
  // document left; the check on urls[2] above covers that for the earlier load.
  loaded_count = 0;
  for (const auto& url : urls) loaded_count += loaded(url) ? 1 : 0;
  EXPECT_EQ(loaded_count, 8u);
}

TEST_F(DocumentSchedule, WhileALoadRunsSevenDocumentsStayBesideIt) {
  std::vector<core::Entity> pages;
  std::vector<std::string> urls;
  for (int index = 0; index < 9; ++index) {
    urls.push_back(server.url(page_target(index)));
    pages.push_back(add_page(urls.back()));
  }
  // Fills the cache to its limit with urls[0] to urls[7], urls[0] being the oldest.
  for (int index = 0; index < 8; ++index) load_pages_in_view({pages[index]});
  // A failed address counts as held, not as loaded: nine entries, eight of them documents.
  const core::Entity broken = add_page(server.url("/broken.svg"));
  // The script answers every later request of this test, so it must still serve a good page for
  // any target other than the broken one.
  server.script([](const std::string& target, std::size_t) {
    return target == "/broken.svg" ? HttpReply::with_status(500, "Internal Server Error") : HttpReply::ok(testing::small_page_svg());
  });
  load_pages_in_view({broken});
  ASSERT_TRUE(std::holds_alternative<DocumentFailed>(*state_of(server.url("/broken.svg"))));
  load_pages_in_view({pages[8]});
  // Nine loaded: the in-flight slot is empty again, so eight stay and the failed entry goes with the ninth.
  EXPECT_EQ(renderer.documents().size(), 8u);
  // Ten entries were held: urls[0] to urls[8] and the broken one. Two leave, the oldest document
  // and the failed entry, although the failed entry was used later than urls[1].
  EXPECT_FALSE(loaded(urls[0]));
  EXPECT_EQ(state_of(server.url("/broken.svg")), nullptr) << "a failed address leaves when trimmed";

  // Two more pages in view at once: the frame that takes the first one's document (the ninth) starts the
  // second, so seven documents stay beside the one in flight.
  const std::string first_url = server.url(page_target(40));
  const std::string second_url = server.url(page_target(41));
  const core::Entity first = add_page(first_url);
  const core::Entity second = add_page(second_url);
  frame({first, second});
  advance_ms(150);
  frame({first, second});
  ASSERT_EQ(renderer.in_flight_url(), first_url);
  ASSERT_TRUE(wait_for_result());
  // One frame does both steps here, intake and the next start. urls[1] to urls[8] and the first
  // page make nine documents; with the second load occupying a place, two of them go and seven
  // remain.
  frame({first, second});
  ASSERT_EQ(renderer.in_flight_url(), second_url);
  // Counts by state over the whole map, because the entry that is still loading is also in
  // documents() and must not be taken for a document.
  std::size_t loaded_count = 0;
  for (const auto& [url, state] : renderer.documents()) loaded_count += std::holds_alternative<DocumentLoaded>(state) ? 1 : 0;
  EXPECT_EQ(loaded_count, 7u);
  EXPECT_EQ(renderer.documents().size(), 8u) << "seven documents and the one loading";
  EXPECT_TRUE(loaded(first_url));
  ASSERT_TRUE(wait_for_result());
  frame({first, second});
  EXPECT_TRUE(loaded(second_url));
  // The loading entry has become the eighth document, so this intake has nothing to trim.
  EXPECT_EQ(renderer.documents().size(), 8u);
}

TEST_F(DocumentSchedule, PagesOfOneAddressShareOneDocument) {
  const std::string url = server.url(page_target(7));
  const core::Entity first = add_page(url);
  const core::Entity second = add_page(url);
  const auto waiting = frame({first, second});
  advance_ms(150);
  frame({first, second});
  ASSERT_TRUE(wait_for_result());
  const auto taken = frame({first, second});
  ASSERT_NE(renderer.shown_document(first), nullptr);
  // Compares the raw pointers, so two equal copies of the document would fail; both pages must
  // hold the very same object.
  EXPECT_EQ(renderer.shown_document(first).get(), renderer.shown_document(second).get());
  EXPECT_EQ(renderer.shown_document(first)->glyphs.size(), 1u);
  EXPECT_EQ(server.request_count(), 1u);
  // The frame that takes the result asks for every waiting page to be prepared again, not just the
  // page that came first, and then clears the waiting list.
  EXPECT_TRUE(contains(taken.reprepare_requests, first) && contains(taken.reprepare_requests, second))
      << "both pages were waiting";
  EXPECT_TRUE(renderer.waiting_entities().empty());
}

TEST_F(DocumentSchedule, AResultNoPageWantsIsDroppedWithItsEntry) {
  const std::string url = server.url(page_target(3));
  const core::Entity page = add_page(url);
  frame({page});
  advance_ms(150);
  frame({page});
  ASSERT_EQ(renderer.in_flight_url(), url);
  // Despawning while the request is in flight does not stop it: the result still arrives and has
  // to be taken by a later frame.
  ASSERT_TRUE(world.despawn(page));
  ASSERT_TRUE(wait_for_result());
  // A frame with no pages still takes the result and frees the slot. Since no page wants the
  // address, its entry is removed instead of being kept as a cached document.
  frame({});
  EXPECT_FALSE(renderer.in_flight_url());
  EXPECT_EQ(state_of(url), nullptr);
  EXPECT_TRUE(renderer.documents().empty());
}

TEST_F(DocumentSchedule, AChangedAddressKeepsTheShownOneUntilTheNewDocumentIsLoaded) {
  const std::string old_url = server.url(page_target(1));
  const std::string new_url = server.url(page_target(2));
  const core::Entity page = add_page(old_url);
  load_pages_in_view({page});
  ASSERT_EQ(renderer.shown_urls().at(page), old_url);

  // A new address goes through the same debounce as a new page. Until its document is taken,
  // shown_urls and requested_urls differ for this page, so the old content stays on screen.
  set_url(page, new_url);
  frame({page});
  EXPECT_EQ(renderer.shown_urls().at(page), old_url);
  EXPECT_EQ(renderer.requested_urls().at(page), new_url);
  advance_ms(150);
  frame({page});
  ASSERT_EQ(renderer.in_flight_url(), new_url);
  EXPECT_EQ(renderer.shown_urls().at(page), old_url) << "while the new one loads";
  ASSERT_TRUE(wait_for_result());
  // The switch happens in the frame that takes the result, and the page is reported for preparing
  // again because what it shows has changed.
  const auto taken = frame({page});
  EXPECT_EQ(renderer.shown_urls().at(page), new_url);
  EXPECT_TRUE(contains(taken.reprepare_requests, page));
}

TEST_F(DocumentSchedule, AResultKeepsTheAddressAsStoredWhenResolvedAgainstTheAssetBase) {
  // The leading slash of the stored address does not replace the path of the base: "/pages/3.svg"
  // under "/assets/" is requested as "/assets/pages/3.svg". State and shown address remain keyed
  // by the stored text, so lookups must use that form.
  utils::set_base_url(server.url("/assets/"));
  const std::string stored = "/pages/3.svg";
  const core::Entity page = add_page(stored);
  load_pages_in_view({page});
  EXPECT_TRUE(loaded(stored));
  EXPECT_EQ(renderer.shown_urls().at(page), stored);
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/assets/pages/3.svg"});
}

// Debounce checks, load starts and intake all happen inside a frame. If the renderer stopped
// asking for frames in one of these three stages, the load would stall there, so each stage is
// checked separately.
TEST_F(DocumentSchedule, KeepsAnimatingWhileALoadIsPendingRunsOrWaitsForIntake) {
  EXPECT_FALSE(renderer.keep_animating()) << "with nothing at all";
  const core::Entity page = add_page(server.url(page_target(1)));
  frame({page});
  EXPECT_TRUE(renderer.keep_animating()) << "pending";
  advance_ms(150);
  frame({page});
  EXPECT_TRUE(renderer.pending_loads().empty());
  EXPECT_TRUE(renderer.keep_animating()) << "in flight";
  ASSERT_TRUE(wait_for_result());
  EXPECT_TRUE(renderer.keep_animating()) << "a result waits";
  frame({page});
  EXPECT_FALSE(renderer.keep_animating()) << "loaded";
}

TEST_F(DocumentSchedule, DrawItemsCoverEachPagesWorldBoundsAndCarryItsLocalZ) {
  const core::Entity boxed = add_page(server.url(page_target(1)), 200, 100);
  ASSERT_TRUE(world.insert_component(boxed, core::Transform{{10, 20}, {2, 1}, 0, 0}));
  ASSERT_TRUE(world.insert_component(boxed, core::LocalZ{7}));
  const core::Entity bare = add_page(server.url(page_target(2)), 60, 40);
  // Without a bounding box the bounds must come from the page's own size, 60 × 40.
  ASSERT_TRUE(world.remove_component<core::BoundingBox>(bare));
  ASSERT_TRUE(world.insert_component(bare, core::Transform{{0, 0}, {1, 1}, 1.5707963f, 0}));
  const auto outcome = frame({boxed, bare});
  ASSERT_EQ(outcome.items.size(), 2u) << "pages are drawn before their documents arrive";
  const renderer::DrawItem& first = outcome.items[0];
  EXPECT_EQ(first.entity, boxed);
  EXPECT_EQ(first.renderer, "pdf");
  // Minimum corner, then maximum corner. Half of 200 × 100 scaled by (2, 1) is 200 × 50, so around
  // (10, 20) x runs from -190 to 210 and y from -30 to 70.
  EXPECT_EQ(first.bounds, (std::array<float, 4>{-190, -30, 210, 70}));
  EXPECT_EQ(first.sub_order, 7u);
  const renderer::DrawItem& second = outcome.items[1];
  // The quarter turn swaps the half sizes 30 × 20 into 20 × 30. The tolerance is needed because
  // the angle is a rounded float and its cosine is not exactly zero.
  EXPECT_NEAR(second.bounds[0], -20, 1e-3) << "half the page size, turned a quarter";
  EXPECT_NEAR(second.bounds[1], -30, 1e-3);
  EXPECT_NEAR(second.bounds[2], 20, 1e-3);
  EXPECT_NEAR(second.bounds[3], 30, 1e-3);
  EXPECT_EQ(second.sub_order, 0u);
}

TEST_F(DocumentSchedule, NothingIsDoneWithoutAGpu) {
  const core::Entity page = add_page(server.url(page_target(1)));
  // A default context carries no GPU. The renderer must then leave even its queue alone, so the
  // page's address isn't recorded as pending.
  renderer::FrameContext context;
  std::vector<renderer::DrawItem> items;
  renderer.prepare(world, std::vector<core::Entity>{page}, context, items);
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(renderer.pending_loads().empty());
}

// ---- Failures ----

struct LoadFailureCase {
  const char* name;
  // `index` counts requests within the row from 0, so a case can answer its retry differently from
  // its first try.
  std::function<HttpReply(std::size_t index)> reply;
  // Total requests for the row, retries included.
  std::size_t requests;
  // Only the start of each message is compared. "URL" marks where the address without its query
  // goes, and an empty list means that no warning may appear.
  std::vector<std::string> warnings_starting;  // in order
  // True when the page must end up loaded, false when its address must end up failed.
  bool document;
};

class LoadFailures : public PdfBoard {};

// A reply that arrives but can't be used, such as a 404 or bad UTF-8, costs one request; a
// connection closed without a reply is tried again. Text that is not XML fails with no warning, so
// only the state reveals it.
TEST_F(LoadFailures, EachFailureIsLoggedOnceAndLeavesTheAddressFailed) {
  const std::vector<LoadFailureCase> cases = {
      {"not found", [](std::size_t) { return HttpReply::with_status(404, "Not Found"); }, 1,
       {"[pdf] failed to load page URL: HTTP error: 404 Not Found"}, false},
      {"bytes that are not UTF-8", [](std::size_t) { return HttpReply::ok("<svg>\xff\xfe</svg>"); }, 1,
       {"[pdf] failed to load page URL: UTF-8 decode error: "}, false},
      {"UTF-8 that is not XML", [](std::size_t) { return HttpReply::ok("<html><body>sign in"); }, 1, {}, false},
      {"a first failure, then the page",
       [](std::size_t index) { return index == 0 ? HttpReply::close_without_reply() : HttpReply::ok(testing::small_page_svg()); },
       2, {"fetch retry 1/3 for URL: "}, true},
  };
  for (std::size_t row = 0; row < cases.size(); ++row) {
    const LoadFailureCase& failure = cases[row];
    SCOPED_TRACE(failure.name);
    // The server numbers requests across all rows. The first three rows use one each, so the last
    // starts at 3: request 3 becomes index 0 and is dropped, request 4 becomes index 1 and gets
    // the page.
    std::size_t first_index = server.request_count();
    server.script([&failure, first_index](const std::string&, std::size_t index) { return failure.reply(index - first_index); });
    // The row number gives each case its own address, so a failed entry from an earlier row can't
    // answer for it. The query must travel with the request but stay out of the log.
    const std::string target = "/failing/" + std::to_string(row) + ".svg?sig=secret";
    const std::string url = server.url(target);
    const core::Entity page = add_page(url);
    kavelo::testing::LogCapture log("warn");
    load_pages_in_view({page});
    EXPECT_EQ(server.request_count() - first_index, failure.requests);

    std::vector<std::string> warnings = log.messages();
    // Must be fatal, because the loop below uses the index of a warning to read the expected list.
    ASSERT_EQ(warnings.size(), failure.warnings_starting.size()) << ::testing::PrintToString(warnings);
    const std::string shown = server.url(target.substr(0, target.find('?')));
    for (std::size_t index = 0; index < warnings.size(); ++index) {
      std::string expected = failure.warnings_starting[index];
      // Each expected start has to contain "URL": with no match, find returns npos and replace
      // throws std::out_of_range.
      expected.replace(expected.find("URL"), 3, shown);
      EXPECT_TRUE(warnings[index].starts_with(expected)) << warnings[index] << "\nexpected: " << expected;
      EXPECT_EQ(warnings[index].find("secret"), std::string::npos) << "the signature stays out of the log";
    }
    if (failure.document) {
      EXPECT_TRUE(loaded(url));
      continue;
    }
    const DocumentState* state = state_of(url);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(std::holds_alternative<DocumentFailed>(*state));
    EXPECT_EQ(std::get<DocumentFailed>(*state).message, "parse/load failed");
    // Not tried again while the address stays failed.
    advance_ms(1000);
    frame({page});
    frame({page});
    EXPECT_FALSE(renderer.in_flight_url());
    EXPECT_EQ(server.request_count() - first_index, failure.requests);
  }
}

TEST_F(LoadFailures, AnUnreachableServerIsTriedThreeTimes) {
  // Nothing accepts connections on this port, so each try fails before any reply, which is the
  // kind of failure that is retried.
  const std::string url = "http://127.0.0.1:" + std::to_string(kavelo::testing::refused_port()) + "/p.svg?sig=x";
  const core::Entity page = add_page(url);
  kavelo::testing::LogCapture log("warn");
  load_pages_in_view({page});
  const auto warnings = log.messages();
  // Three tries give two retry lines and one final failure; the last try is not announced as a
  // retry.
  ASSERT_EQ(warnings.size(), 3u) << ::testing::PrintToString(warnings);
  const std::string shown = url.substr(0, url.find('?'));
  EXPECT_TRUE(warnings[0].starts_with("fetch retry 1/3 for " + shown + ": Fetch error: ")) << warnings[0];
  EXPECT_TRUE(warnings[1].starts_with("fetch retry 2/3 for " + shown + ": Fetch error: ")) << warnings[1];
  EXPECT_TRUE(warnings[2].starts_with("[pdf] failed to load page " + shown + ": Fetch error: ")) << warnings[2];
  EXPECT_TRUE(std::holds_alternative<DocumentFailed>(*state_of(url)));
}

TEST_F(LoadFailures, AReadableCacheFileIsUsedWithoutARequest) {
  const auto cache = kavelo::testing::temp_folder_for_test("pdf-page-cache-");
  // Clears what an earlier run may have left, so that the file written below is the only one the
  // cache can offer.
  std::filesystem::remove_all(cache);
  utils::set_cache_dir(cache);
  const std::string url = server.url(page_target(5));
  // Asked for after the cache folder is set, since the path has to lie inside that folder.
  const auto file = utils::cache_path_for_url(url);
  ASSERT_TRUE(file);
  std::filesystem::create_directories(file->parent_path());
  {
    // The inner scope closes the stream, which flushes the page to disk before the renderer looks
    // for it.
    std::ofstream out(*file, std::ios::binary);
    out << testing::small_page_svg();
  }
  const core::Entity page = add_page(url);
  load_pages_in_view({page});
  EXPECT_TRUE(loaded(url));
  // The server could have answered this address, so a loaded document with zero requests must have
  // come from the file.
  EXPECT_EQ(server.request_count(), 0u);
  std::filesystem::remove_all(cache);
}

}  // namespace
}  // namespace quillmere::plugins::pdf
