// The page tool: its settings, its one-shot address, a press that places under the pointer and the queue a
// configuration fills for the next frame.

#include "tool/pdf_tool.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "support/tool_calls.hpp"

namespace quillmere::plugins::pdf {
namespace {

using nlohmann::json;
namespace te = core::tool_event;

// Drives a PdfTool through its three entrances: configure() for settings, event() for input and
// frame() for the queue. The tests set the pointer and the view centre through the shared input.
class PdfToolCalls : public kavelo::testing::ToolCalls<PdfTool> {
 protected:
  // A response that places pages and hands over to "select": the one component of each new element.
  static std::vector<json> placed(const core::ToolResponse& response, bool selected) {
    // Checks what both ways of placing have in common and returns the components in request order.
    // The selected flag tells them apart: a press selects its page, a queued request does not. A
    // request without components is reported and left out, so callers check the size before
    // indexing.
    EXPECT_TRUE(response.is_handled);
    EXPECT_EQ(response.activate_tool, "select");
    EXPECT_TRUE(response.commands.empty());
    std::vector<json> out;
    for (const core::SpawnRequest& spawn : response.spawn_requests) {
      EXPECT_EQ(spawn.select, selected);
      EXPECT_FALSE(spawn.begin_editing);
      EXPECT_EQ(spawn.components.size(), 1u);
      if (!spawn.components.empty()) out.push_back(spawn.components[0]);
    }
    return out;
  }
};

TEST_F(PdfToolCalls, AFreshToolConsumesAPressAndMakesNothing) {
  // With no address set the press is still taken, so it does not fall through to anything else,
  // but nothing is spawned.
  const auto response = event(press());
  EXPECT_TRUE(response.is_handled);
  EXPECT_FALSE(response.activate_tool) << "the tool stays active";
  EXPECT_TRUE(response.spawn_requests.empty());
}

TEST_F(PdfToolCalls, AnAddressAlonePlacesTheDefaultPageAtThePointerOnce) {
  tool.configure({{"svgUrl", "https://files/doc/p0.svg"}});
  input.world_position = {120.0f, -40.0f};
  const auto pages = placed(event(press()), true);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], (json{{"type", "pdf.page"},
                            {"docId", ""},
                            {"pageIndex", 0},
                            {"pageCount", 1},
                            {"svgUrl", "https://files/doc/p0.svg"},
                            {"urlTemplate", ""},
                            {"sourceObjectKey", ""},
                            {"sourceName", ""},
                            {"width", 595.5},
                            {"height", 842.25},
                            {"x", 120.0},
                            {"y", -40.0},
                            {"zIndex", 1}}));
  // The JSON library finds 0 equal to 0.0, so the comparison above would let a float pass. The
  // kind is checked on its own.
  EXPECT_TRUE(pages[0]["pageIndex"].is_number_integer());
  EXPECT_TRUE(pages[0]["zIndex"].is_number_integer());

  // The address went with the page: the tool, activated again, has nothing to place.
  EXPECT_FALSE(tool.svg_url());
  const auto again = event(press());
  EXPECT_TRUE(again.is_handled);
  EXPECT_TRUE(again.spawn_requests.empty());
  EXPECT_FALSE(again.activate_tool);
}

TEST_F(PdfToolCalls, EachSettingChangesOnlyItsFieldAndOnlyInItsKind) {
  struct Case {
    const char* name;
    json settings;
    std::optional<std::string> svg_url;
    std::uint32_t page_index, page_count;
    float width, height;
    std::optional<core::Vec2> position;
  };
  using V = core::Vec2;
  // A value of the wrong kind leaves the default, while a number out of range is brought up to 1.
  // 1e39 does not fit a float and is ignored as well. A page index must be written as an integer,
  // so 2.0 and 2e0 do not count, and 4294967298 = 2^32 + 2 keeps 2. A blank address is ignored,
  // but one with content is stored untrimmed. A position needs both x and y as numbers.
  const Case cases[] = {
      {"nothing", json::object(), std::nullopt, 0, 1, 595.5f, 842.25f, std::nullopt},
      {"a page count of 0 is 1", {{"pageCount", 0}}, std::nullopt, 0, 1, 595.5f, 842.25f, std::nullopt},
      {"a page count", {{"pageCount", 12}}, std::nullopt, 0, 12, 595.5f, 842.25f, std::nullopt},
      {"a width below 1 is 1", {{"width", 0.25}}, std::nullopt, 0, 1, 1.0f, 842.25f, std::nullopt},
      {"a negative height is 1", {{"height", -30}}, std::nullopt, 0, 1, 595.5f, 1.0f, std::nullopt},
      {"a width as text", {{"width", "612"}}, std::nullopt, 0, 1, 595.5f, 842.25f, std::nullopt},
      {"a width beyond a float", {{"width", 1e39}}, std::nullopt, 0, 1, 595.5f, 842.25f, std::nullopt},
      {"a page index", {{"pageIndex", 4}}, std::nullopt, 4, 1, 595.5f, 842.25f, std::nullopt},
      {"a negative page index", {{"pageIndex", -1}}, std::nullopt, 0, 1, 595.5f, 842.25f, std::nullopt},
      {"a page index with a point", json::parse(R"({"pageIndex": 2.0})"), std::nullopt, 0, 1, 595.5f, 842.25f,
       std::nullopt},
      {"a page index with an exponent", json::parse(R"({"pageIndex": 2e0})"), std::nullopt, 0, 1, 595.5f, 842.25f,
       std::nullopt},
      {"a page index keeps its low 32 bits", {{"pageIndex", 4294967298ULL}}, std::nullopt, 2, 1, 595.5f, 842.25f,
       std::nullopt},
      {"a blank address", {{"svgUrl", " \t "}}, std::nullopt, 0, 1, 595.5f, 842.25f, std::nullopt},
      {"an empty address", {{"svgUrl", ""}}, std::nullopt, 0, 1, 595.5f, 842.25f, std::nullopt},
      {"an address keeps its blanks", {{"svgUrl", " a "}}, " a ", 0, 1, 595.5f, 842.25f, std::nullopt},
      {"an address of the wrong kind", {{"svgUrl", 7}}, std::nullopt, 0, 1, 595.5f, 842.25f, std::nullopt},
      {"the codec's other spelling is not the tool's", {{"svg_url", "p.svg"}}, std::nullopt, 0, 1, 595.5f, 842.25f,
       std::nullopt},
      {"a position", {{"x", 10}, {"y", -20.5}}, std::nullopt, 0, 1, 595.5f, 842.25f, V{10.0f, -20.5f}},
      {"x alone", {{"x", 10}}, std::nullopt, 0, 1, 595.5f, 842.25f, std::nullopt},
      {"y as text", {{"x", 10}, {"y", "20"}}, std::nullopt, 0, 1, 595.5f, 842.25f, std::nullopt},
      {"not an object", json::array({1, 2}), std::nullopt, 0, 1, 595.5f, 842.25f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings accumulate in a tool, so each case gets its own.
    PdfTool fresh;
    fresh.configure(c.settings);
    EXPECT_EQ(fresh.svg_url(), c.svg_url);
    EXPECT_EQ(fresh.page_index(), c.page_index);
    EXPECT_EQ(fresh.page_count(), c.page_count);
    EXPECT_EQ(fresh.width(), c.width);
    EXPECT_EQ(fresh.height(), c.height);
    EXPECT_EQ(fresh.position(), c.position);
    // No case asks for a spawn, so whatever was set, the queue must stay empty.
    EXPECT_TRUE(fresh.pending().empty());
  }
}

TEST_F(PdfToolCalls, LaterSettingsKeepWhatTheyDoNotReplace) {
  tool.configure({{"svgUrl", "p0.svg"}, {"docId", "doc"}, {"urlTemplate", "p{n}.svg"}, {"sourceObjectKey", "k"},
                  {"sourceName", "Отчёт.pdf"}, {"pageIndex", 2}, {"pageCount", 3}, {"width", 612}, {"height", 792},
                  {"x", 5}, {"y", 6}});
  // Each entry here must be ignored: a blank address, text for a number, a negative index, y
  // without x and a number for a string. The values of the first call have to survive.
  tool.configure({{"svgUrl", "  "}, {"width", "wide"}, {"pageIndex", -3}, {"y", 60}, {"docId", 9}});
  EXPECT_EQ(tool.svg_url(), "p0.svg");
  EXPECT_EQ(tool.position(), (core::Vec2{5.0f, 6.0f})) << "y without x leaves the position";
  input.world_position = {1.0f, 2.0f};
  const auto pages = placed(event(press()), true);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]["docId"], "doc");
  EXPECT_EQ(pages[0]["urlTemplate"], "p{n}.svg");
  EXPECT_EQ(pages[0]["sourceObjectKey"], "k");
  EXPECT_EQ(pages[0]["sourceName"], "Отчёт.pdf");
  EXPECT_EQ(pages[0]["pageIndex"], 2);
  EXPECT_EQ(pages[0]["pageCount"], 3);
  EXPECT_EQ(pages[0]["width"], 612.0);
  EXPECT_EQ(pages[0]["x"], 1.0) << "a press places at the pointer, not at the stored position";
  EXPECT_EQ(tool.position(), (core::Vec2{5.0f, 6.0f})) << "and leaves the position for a later request";
  // Unlike the address, an ordinary text field accepts the empty string, which is how it is
  // cleared.
  tool.configure({{"docId", ""}});
  // The first press used up p0.svg, so another address is needed before a press places anything.
  tool.configure({{"svgUrl", "p1.svg"}});
  EXPECT_EQ(placed(event(press()), true)[0]["docId"], "") << "an empty string replaces";
}

TEST_F(PdfToolCalls, ASpawnWithAPositionPlacesThereOnTheNextFrameUnselected) {
  // The spawn is handled after the other settings of the same call, so it picks up the address and
  // position given beside it.
  tool.configure({{"svgUrl", "p0.svg"}, {"x", 10}, {"y", 20}, {"spawn", true}});
  EXPECT_EQ(tool.pending().size(), 1u);
  EXPECT_FALSE(tool.svg_url()) << "the address went into the queue";
  EXPECT_FALSE(tool.position()) << "and the position with it";
  // Set to something other than the requested position, to show that the position takes
  // precedence.
  input.view_center = {300.0f, 150.0f};
  const auto pages = placed(frame(), false);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]["x"], 10.0);
  EXPECT_EQ(pages[0]["y"], 20.0);
  EXPECT_EQ(pages[0]["svgUrl"], "p0.svg");
  EXPECT_TRUE(tool.pending().empty());
  EXPECT_FALSE(frame().is_handled) << "one request, one page";
}

TEST_F(PdfToolCalls, ASpawnWithoutAPositionGoesToTheViewCentreOfItsFrame) {
  tool.configure({{"svgUrl", "p0.svg"}, {"spawn", true}});
  // Set after the request was queued: the centre is read when the frame runs, not when the tool is
  // configured.
  input.view_center = {-75.5f, 42.0f};
  const auto pages = placed(frame(), false);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]["x"], -75.5);
  EXPECT_EQ(pages[0]["y"], 42.0);
}

TEST_F(PdfToolCalls, ThreeSpawnsBeforeAFramePlaceThreePagesInOrderInOneResponse) {
  // Shared settings are given once. Queuing a request takes away the address and the position,
  // while the document id, page count and size remain for the next one.
  tool.configure({{"docId", "doc"}, {"pageCount", 3}, {"width", 100}, {"height", 200}});
  tool.configure({{"svgUrl", "p0.svg"}, {"pageIndex", 0}, {"x", 0}, {"y", 0}, {"spawn", true}});
  // Has no position, and the (0, 0) before it went with the first request. This page therefore
  // falls back to the view centre, x = 7.
  tool.configure({{"svgUrl", "p1.svg"}, {"pageIndex", 1}, {"spawn", true}});
  tool.configure({{"svgUrl", "p2.svg"}, {"pageIndex", 2}, {"x", 240}, {"y", 0}, {"spawn", true}});
  input.view_center = {7.0f, 8.0f};
  const auto pages = placed(frame(), false);
  ASSERT_EQ(pages.size(), 3u);
  const char* urls[] = {"p0.svg", "p1.svg", "p2.svg"};
  const double xs[] = {0.0, 7.0, 240.0};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pages[i]["svgUrl"], urls[i]);
    // The order of the configure calls is the order of the spawn requests.
    EXPECT_EQ(pages[i]["pageIndex"], i);
    EXPECT_EQ(pages[i]["x"], xs[i]);
    EXPECT_EQ(pages[i]["docId"], "doc") << "each request is a snapshot of the whole description";
    EXPECT_EQ(pages[i]["width"], 100.0);
  }
}

TEST_F(PdfToolCalls, ASpawnWithoutAnAddressQueuesNothingAndKeepsThePosition) {
  // Without an address there is nothing to queue, so the position is not used up and can serve a
  // later request.
  tool.configure({{"x", 3}, {"y", 4}, {"spawn", true}});
  EXPECT_TRUE(tool.pending().empty());
  EXPECT_EQ(tool.position(), (core::Vec2{3.0f, 4.0f}));
  EXPECT_FALSE(frame().is_handled);
}

TEST_F(PdfToolCalls, OnlyTheValueTrueAsksForAPlacement) {
  tool.configure({{"svgUrl", "p0.svg"}, {"x", 3}, {"y", 4}});
  // The value must be the JSON boolean true. Neither 1 nor the text "true" counts, and a rejected
  // value uses up neither address nor position.
  for (const json& value : {json(false), json(1), json("true"), json(nullptr)}) {
    SCOPED_TRACE(value.dump());
    tool.configure({{"spawn", value}});
    EXPECT_TRUE(tool.pending().empty());
    EXPECT_EQ(tool.svg_url(), "p0.svg");
    EXPECT_EQ(tool.position(), (core::Vec2{3.0f, 4.0f}));
  }
  EXPECT_FALSE(frame().is_handled);
}

TEST_F(PdfToolCalls, AQueuedPageLeavesThePressNothingToPlace) {
  tool.configure({{"svgUrl", "p0.svg"}, {"spawn", true}});
  // Queuing already took the address, so the press finds none. It must also leave the queue alone,
  // which the frame afterwards shows.
  const auto pressed = event(press());
  EXPECT_TRUE(pressed.is_handled);
  EXPECT_TRUE(pressed.spawn_requests.empty());
  EXPECT_EQ(placed(frame(), false).size(), 1u);
}

TEST_F(PdfToolCalls, EscapeHandsOverToSelectAndOtherInputIsNotHandled) {
  tool.configure({{"svgUrl", "p0.svg"}});
  const auto escape = event(key("Escape"));
  EXPECT_TRUE(escape.is_handled);
  EXPECT_EQ(escape.activate_tool, "select");
  EXPECT_TRUE(escape.spawn_requests.empty());
  EXPECT_EQ(tool.svg_url(), "p0.svg") << "Escape places nothing and uses nothing up";
  // Another key, another button, moves and releases are left for others to handle, unlike a
  // primary press, which is taken even when it places nothing.
  for (const core::ToolEvent& other : {core::ToolEvent(key("KeyA")), core::ToolEvent(press(2)),
                                       core::ToolEvent(te::PointerMove{}), core::ToolEvent(te::PointerUp{})}) {
    const auto response = event(other);
    EXPECT_FALSE(response.is_handled);
    EXPECT_TRUE(response.spawn_requests.empty());
  }
  EXPECT_EQ(tool.svg_url(), "p0.svg");
}

TEST_F(PdfToolCalls, ActivationShowsTheCrosshairUntilDeactivated) {
  // The context refers to the fixture's own interaction state, so the cursor the tool sets can be
  // read there.
  core::ToolCallContext context{world, input, behaviors, interaction};
  tool.activate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Crosshair));
  tool.deactivate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Default));
}

TEST(PdfToolIdentity, ThePdfRowBuildsTheToolWithoutAShortcut) {
  auto set = builtin::load_plugins();
  ASSERT_TRUE(set) << set.error();
  // Points into the loaded set, which owns the tools, so it is valid only as long as set is.
  const core::Tool* found = nullptr;
  for (const auto& tool : set->tools) {
    if (tool->id() == "pdf") found = tool.get();
  }
  ASSERT_NE(found, nullptr);
  // The id alone would not show which class was built, so the concrete type is checked too.
  ASSERT_NE(found->as<PdfTool>(), nullptr);
  EXPECT_EQ(found->icon(), "pdf");
  EXPECT_FALSE(found->shortcut());
}

}  // namespace
}  // namespace quillmere::plugins::pdf
