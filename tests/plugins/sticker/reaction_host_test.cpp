// The reaction system inside the board engine host with the real select tool: the pointer over a note shows
// its reaction button, and a click on the button reaches the application as "reaction_click".

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "model/sticker_factory.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/sticker/sticker_plugin.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "system/reaction_system.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::sticker {
namespace {

using nlohmann::json;

// World points lie on the same screen pixels. The note, 300 × 300, is centred at (400, 300).
class ReactionHost : public ::testing::Test {
 protected:
  kavelo::test::TestHostOptions options() {
    kavelo::test::TestHostOptions options;
    options.plugins.push_back(std::make_unique<StickerPlugin>());
    options.late_systems.push_back(std::make_unique<ReactionSystem>());
    options.extra_tools.push_back(std::make_unique<renderer::SelectTool>(tool_clock));
    return options;
  }

  ReactionHost() : host(options()), driver(*host) {
    host->place_view(640.0f, 360.0f, 1.0f);
    host->resize(1280, 720, 1.0f, 1280, 720);
    note = host->world.local_entity_for_wire_id(wire_id);
    const json record{{"x", 400},
                      {"y", 300},
                      {"width", 300},
                      {"height", 300},
                      {"reactions", json::array({{{"emoji", "👍"}, {"userId", "u1"}, {"displayName", "Анна"}}})}};
    EXPECT_TRUE(StickerFactory{}.create(host->world, note, record));
    // As the button renderer does in the program: pointer routing keeps the resource once it exists.
    host->world.insert_resource(renderer::HoverState{.hovered = std::nullopt, .pointer = {}, .zoom = 0.0f});
    host->activate_tool("select", json::object());
    host.frame();
  }

  // The pointer routing and the select tool look for the element under a moving pointer at most every 50 and
  // 80 ms of their clocks: both are moved on past that before each move.
  void hover_at(float x, float y) {
    tool_clock.advance(std::chrono::milliseconds(100));
    host.frame_after(std::chrono::milliseconds(100));
    driver.move_to(x, y);
    host.frame();
  }

  std::optional<core::Entity> button() const { return host->world.get<StickerReactionLink>(note)->add_button; }

  static constexpr std::uint64_t wire_id = (std::uint64_t{1} << 32) | 21;
  utils::ManualClock tool_clock;
  kavelo::test::TestHost host;
  kavelo::test::InputDriver driver;
  core::Entity note;
};

TEST_F(ReactionHost, AClickOnTheHoveredNotesButtonQueuesReactionClickUnchanged) {
  EXPECT_FALSE(button()) << "no pointer over the note yet";
  hover_at(400, 300);
  const auto shown = button();
  ASSERT_TRUE(shown);
  const core::Vec2 at = host->world.get<core::Transform>(*shown)->position;
  const json payload = *host->world.get<core::ClickAction>(*shown)->payload;
  EXPECT_EQ(payload.at("sticker_id"), wire_id);

  hover_at(at.x, at.y);
  ASSERT_EQ(button(), shown) << "the pointer on the button keeps its note active";
  driver.press(at.x, at.y);
  driver.release(at.x, at.y);
  host.frame();
  const auto clicks = host.recorder.named("reaction_click");
  ASSERT_EQ(clicks.size(), 1u);
  ASSERT_TRUE(clicks[0].payload);
  // The select tool adds where the press was; the button's own keys reach the application as they are.
  for (const auto& [key, value] : payload.items()) EXPECT_EQ(clicks[0].payload->value(key, json()), value) << key;
  EXPECT_TRUE(host->interaction.borrow()->selection.empty()) << "the click selects neither button nor note";

  hover_at(1100, 650);
  EXPECT_FALSE(button()) << "the pointer left the note";
  EXPECT_FALSE(host->world.world.contains(*shown));
}

}  // namespace
}  // namespace quillmere::plugins::sticker
