/*
 * Runs whole frames of the host with the card plug-in, its renderer and the select tool, and
 * checks that a settled board goes quiet and that a click on a scroll button becomes a scroll
 * request. The order in a test matters: a first frame makes the title boxes, the test then fills
 * in their layouts, and a few more frames let the cards settle on them. Only after that are
 * counters or button positions read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/text_scroll_request.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/plugins/task_card/task_card_plugin.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "render/card_part.hpp"
#include "render/task_card_renderer.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::task_card {
namespace {

using core::text::TextBoxContent;

// The card plug-in and its renderer on the host harness, with the real select tool; the view puts world
// points on the same screen pixels. There is no text renderer: titles are given layouts as it would.
class TaskCardHost : public ::testing::Test {
 protected:
  // The raw pointer is handed out before the renderer moves into the options, so the tests can
  // still query it while the host owns it.
  static kavelo::test::TestHostOptions options(TaskCardElementRenderer** renderer) {
    kavelo::test::TestHostOptions options;
    options.plugins.push_back(std::make_unique<TaskCardPlugin>());
    auto made = std::make_unique<TaskCardElementRenderer>();
    *renderer = made.get();
    options.renderers.push_back(std::move(made));
    options.extra_tools.push_back(std::make_unique<renderer::SelectTool>());
    return options;
  }

  TaskCardHost() : host(options(&renderer)), driver(*host) {
    host->place_view(640.0f, 360.0f, 1.0f);
    host->resize(1280, 720, 1.0f, 1280, 720);
  }

  // Uses EXPECT rather than ASSERT because a fatal assertion cannot return from a function that
  // has a result.
  core::Entity place(TaskCard card, core::Vec2 position) {
    const core::Entity entity = host->world.spawn();
    EXPECT_TRUE(host->world.insert_component(entity, std::move(card)));
    EXPECT_TRUE(host->world.insert_component(entity, core::Transform{.position = position}));
    return entity;
  }

  // As the text system leaves a title box once laid out: `text_height` of text inside its padding.
  void lay_out_titles(float text_height) {
    for (auto [entity, box] : host->world.query<TextBoxContent>()) {
      // Text boxes on entities without a card are left as they are; the title box sits on the card
      // entity itself.
      if (!host->world.world.has<TaskCard>(entity)) continue;
      box.layout = core::text::CachedTextLayout{};
      // The content height counts the padding above and below the text, hence twice the padding.
      box.layout->content_height = text_height + 2.0f * box.padding;
      box.layout_dirty = false;
    }
  }

  std::optional<core::Entity> part(core::Entity card, CardPart which) const {
    for (auto [entity, owned] : host->world.query<const TaskCardOwned>()) {
      if (owned.card == card && owned.part == part_code(which)) return entity;
    }
    return std::nullopt;
  }

  // Must be declared before the host. Building the host fills this pointer in, and a later
  // declaration would run the nullptr initialiser afterwards and lose it. The driver comes last
  // because it is built from the host.
  TaskCardElementRenderer* renderer = nullptr;
  kavelo::test::TestHost host;
  kavelo::test::InputDriver driver;
};

// Fills the status, assignee, date and tags, so that the idle test covers more than a bare title.
TaskCard busy_card() {
  TaskCard card;
  card.title = "Release";
  card.title_font_size = 17.0f;
  card.status = "s1";
  card.status_label = "Open";
  card.assignee = "u1";
  card.assignee_name = "Anna Bell";
  card.start_date = "2024-03-05";
  card.tags = {TaskLabel{"t1", "Design", "#22C55E"}, TaskLabel{"t2", "Web", "#3B82F6"}};
  return card;
}

TEST_F(TaskCardHost, SettledBoardRecordsNoChangeOverAHundredFrames) {
  place(busy_card(), {300.0f, 200.0f});
  place(busy_card(), {800.0f, 200.0f});
  // The boxes have to exist before they can be given layouts, so one frame comes first.
  host.frame();
  lay_out_titles(20.4f);
  for (int frame = 0; frame < 5; ++frame) host.frame();
  ASSERT_TRUE(renderer->layout_complete());
  // Both counters are read after settling. From here on, a single component write or card pass in
  // the next hundred frames changes one of them.
  const std::uint64_t counter = host->world.change_counter;
  const std::uint64_t passes = renderer->passes();

  for (int frame = 0; frame < 100; ++frame) host.frame();

  EXPECT_EQ(host->world.change_counter, counter);
  EXPECT_EQ(renderer->passes(), passes);
  EXPECT_FALSE(renderer->keep_animating());
}

TEST_F(TaskCardHost, ClickOnTheDownButtonScrollsTheTitleByOneLine) {
  TaskCard pinned = busy_card();
  // A pin of 100 is far less than the 227.58 of title text laid out below, so the title overflows
  // and the scroll buttons appear.
  pinned.collapsed_height = 100.0f;
  pinned.height = 100.0f;
  const core::Entity card = place(pinned, {400.0f, 300.0f});
  host.frame();
  lay_out_titles(227.58f);
  for (int frame = 0; frame < 3; ++frame) host.frame();
  const auto down = part(card, CardPart::scroll_down_button);
  ASSERT_TRUE(down);
  // The button's transform is in world coordinates, and world points match screen pixels here, so
  // the position can be used directly as the click point.
  const core::Vec2 at = host->world.get<core::Transform>(*down)->position;
  host->activate_tool("select", nlohmann::json::object());

  driver.press(at.x, at.y);
  driver.release(at.x, at.y);
  host.frame();

  // Without a text renderer the request stays on the card, as the text system would take it.
  const auto request = host->world.get<core::TextScrollRequest>(card);
  ASSERT_TRUE(request) << "a click puts a scroll request on the card";
  // One line is 1.2 times the font size: 1.2 * 17 = 20.4, positive for scrolling down.
  EXPECT_NEAR(request->delta, 1.2f * 17.0f, 1e-3);
}

}  // namespace
}  // namespace quillmere::plugins::task_card
