// PDF pages on the board engine host, and what the application reads of them and sends back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/plugins/pdf/components.hpp"
#include "quillmere/plugins/pdf/pdf_plugin.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"
#include "support/snapshot_elements.hpp"

namespace quillmere::plugins::pdf {
namespace {

using core::Entity;
using kavelo::test::ScriptedTool;
using kavelo::test::TestHost;
using kavelo::test::TestHostOptions;
using nlohmann::json;


// The scripted tool is registered under the name "pdf" because page layout hands the pages it
// doesn't place itself to the tool of that name, and page_tool() later looks it up to count what
// it received.
TestHostOptions pdf_host_options() {
  TestHostOptions options;
  options.plugins.push_back(std::make_unique<PdfPlugin>());
  options.extra_tools.push_back(std::make_unique<ScriptedTool>("pdf"));
  return options;
}

// Pages as the codec writes them, so that a saved page compares equal to the loaded one.
json first_page() {
  // Sizes and positions are floating-point literals on purpose: json equality treats 612 and 612.0
  // as equal, but the round-trip test also compares dumped text, where they differ.
  return json{{"type", "pdf.page"}, {"docId", "doc-7"}, {"pageIndex", 0}, {"pageCount", 3},
              {"svgUrl", "https://files/doc-7/p0.svg"}, {"urlTemplate", "https://files/doc-7/p{n}.svg"},
              {"sourceObjectKey", "uploads/report.pdf"}, {"sourceName", "report.pdf"}, {"width", 612.0},
              {"height", 792.0}, {"x", 100.0}, {"y", -50.5}};
}

// Adds the rotation, scale and zIndex keys that first_page() leaves out, so the round trip covers
// pages with and without them. Values such as 0.25 and 0.5 are exact in binary and survive storage
// as float.
json second_page() {
  json page = first_page();
  page["pageIndex"] = 1;
  page["svgUrl"] = "https://files/doc-7/p1.svg";
  page["x"] = 760.0;
  page["rotation"] = 0.25;
  page["scale"] = json::array({2.0, 0.5});
  page["zIndex"] = 3;
  return page;
}

class PdfOnHost : public ::testing::Test {
 protected:
  // The pages of a snapshot loaded as the board's own items; answers their entities in snapshot order.
  std::vector<Entity> load(const std::vector<json>& pages) { return kavelo::test::load_snapshot_elements(*host, pages); }

  // The selection the application receives for one selected element.
  std::vector<kavelo::app::SelectionItem> select(Entity entity) {
    // Earlier events are dropped first, so that the single "selection" event expected below can
    // only come from this selection.
    host.recorder.clear();
    host->select_single(entity);
    host->flush_events();
    std::vector<kavelo::app::SelectionItem> items;
    const auto events = host.recorder.named("selection");
    // An ASSERT can't be used in a function that returns a value. On failure the list comes back
    // empty, and callers that need an item stop at their own size check.
    EXPECT_EQ(events.size(), 1u);
    if (events.empty() || !events.back().payload) return items;
    for (const json& entry : (*events.back().payload)["selection"]) {
      items.push_back(kavelo::app::selection_item_from_json(entry));
    }
    return items;
  }

  std::vector<core::preview::SelectionFrame> frames() {
    std::vector<core::preview::SelectionFrame> out;
    for (const auto& item : host->interaction.borrow()->preview_items) {
      if (const auto* frame = std::get_if<core::preview::SelectionFrame>(&item)) out.push_back(*frame);
    }
    return out;
  }

  // Returns a copy, so a page read before a command still holds the old values when compared
  // afterwards. The entity must hold a page, since the pointer is dereferenced unchecked.
  PdfPageSource page_of(Entity entity) { return *host->world.get<PdfPageSource>(entity); }

  // The reference cast throws std::bad_cast if the "pdf" tool is not the scripted one from
  // pdf_host_options().
  ScriptedTool& page_tool() { return dynamic_cast<ScriptedTool&>(*host->tools.tool("pdf")); }

  TestHost host{pdf_host_options()};
};

TEST_F(PdfOnHost, TwoPagesOfASnapshotLoadAndSaveBackEqual) {
  const std::vector<json> pages = {first_page(), second_page()};
  const auto loaded = load(pages);
  ASSERT_EQ(loaded.size(), 2u);
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(owns_pdf_page(host->world, loaded[i]));
    const std::vector<json> saved = host->component_registry->serialize_entity(host->world, loaded[i]);
    EXPECT_EQ(json(saved), json::array({pages[i]}));
    EXPECT_EQ(json(saved).dump(), json::array({pages[i]}).dump()) << "numbers keep their written form";
  }
}

TEST_F(PdfOnHost, SelectedPageShowsEveryHandleAndTheRotationHandle) {
  const auto loaded = load({first_page()});
  ASSERT_EQ(loaded.size(), 1u);
  (void)select(loaded[0]);
  const auto shown = frames();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].handle_mode, 0) << "corner and side handles";
  EXPECT_TRUE(shown[0].rotate_handle);
  // A page's x and y are its centre, so the frame reaches half the size to each side: 612 / 2 =
  // 306 and 792 / 2 = 396, giving x from -206 to 406 and y from -446.5 to 345.5.
  EXPECT_EQ(shown[0].x0, 100.0f - 306.0f);
  EXPECT_EQ(shown[0].y0, -50.5f - 396.0f);
  EXPECT_EQ(shown[0].x1, 100.0f + 306.0f);
  EXPECT_EQ(shown[0].y1, -50.5f + 396.0f);
}

TEST_F(PdfOnHost, ApplicationReadsThePagesProperties) {
  json page = second_page();
  // Index 2 differs from the count of 3 and from the index second_page() sets, so a mixed-up or
  // stale field would show.
  page["pageIndex"] = 2;
  const auto loaded = load({page});
  ASSERT_EQ(loaded.size(), 1u);
  const auto items = select(loaded[0]);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entity_type, "pdf");
  const kavelo::app::FileProps props = kavelo::app::read_file_props(items, "pdf");
  EXPECT_EQ(props.name, "report.pdf");
  EXPECT_EQ(props.doc_id, "doc-7");
  EXPECT_EQ(props.url_template, "https://files/doc-7/p{n}.svg");
  EXPECT_EQ(props.source_object_key, "uploads/report.pdf");
  EXPECT_EQ(props.page_index, 2);
  EXPECT_EQ(props.page_count, 3);
}

TEST_F(PdfOnHost, LayingOutADocumentMovesTheSelectedPageToTheFirstAsOneUndoStep) {
  json page = first_page();
  page["pageIndex"] = 2;
  page["svgUrl"] = "https://files/doc-7/p2.svg";
  const auto loaded = load({page});
  ASSERT_EQ(loaded.size(), 1u);
  (void)select(loaded[0]);
  const PdfPageSource before = page_of(loaded[0]);

  ASSERT_TRUE(kavelo::app::lay_out_selected_pdf_pages(*host));
  // The expected page starts as a full copy, so a change to any compared field other than the
  // number and address fails the test. The new address is the template with {n} replaced by 0.
  PdfPageSource expected = before;
  expected.page_index = 0;
  expected.svg_url = "https://files/doc-7/p0.svg";
  EXPECT_EQ(page_of(loaded[0]), expected);
  // Of the document's three pages the selected one becomes page 0, which leaves 3 - 1 = 2 for the
  // tool.
  EXPECT_EQ(page_tool().settings.size(), 2u) << "the two other pages are placed by the page tool";

  // One undo must bring back both the page number and the address; two separate steps would leave
  // one of them changed.
  ASSERT_TRUE(host->undo());
  EXPECT_EQ(page_of(loaded[0]), before);
}

}  // namespace
}  // namespace quillmere::plugins::pdf
