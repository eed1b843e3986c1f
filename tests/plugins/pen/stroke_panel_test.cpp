// What the stroke panel shows of a pen and what its changes do.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pen_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/panel/stroke_properties.hpp"

namespace quillmere::plugins::pen {
namespace {

using core::Entity;
using nlohmann::json;

using Bytes = std::array<std::uint8_t, 4>;

// Colour bytes run red, green, blue, alpha. White space and leading hashes are dropped, then the
// count of digits decides: three or six give an alpha of 0xFF, eight carry their own, and the
// other lengths here give no colour. The tool's configure reads "abc" differently, as the single
// number 0x000abc, so the two readings are not interchangeable.
TEST(PanelColor, ReadsSixEightAndThreeDigitTexts) {
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<Bytes> expected;
  };
  const std::vector<Case> cases = {
      {"six digits with a hash", "#FF8000", Bytes{0xFF, 0x80, 0x00, 0xFF}},
      {"eight digits", "ff000080", Bytes{0xFF, 0x00, 0x00, 0x80}},
      {"three digits are doubled", "abc", Bytes{0xAA, 0xBB, 0xCC, 0xFF}},
      {"white space and many hashes", "  ##00ff00\t", Bytes{0x00, 0xFF, 0x00, 0xFF}},
      {"four digits", "abcd", std::nullopt},
      {"five digits", "abcde", std::nullopt},
      {"seven digits", "abcdef0", std::nullopt},
      {"a digit that is no hexadecimal", "ff00g0", std::nullopt},
      {"a sign inside a pair", "+f0000", std::nullopt},
      {"only hashes", "###", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_panel_color(c.text), c.expected) << c.name;
}

class PenPanel : public testing::PenWorld {
 protected:
  // json::parse throws on malformed text, so a typo in a test's literal ends that test instead of
  // passing as a change that does nothing.
  void apply(std::vector<Entity> entities, const char* properties) {
    plugin.apply_property(world, entities, json::parse(properties));
  }
};

TEST_F(PenPanel, ReportsTheColourAsRgbTextAndTheThickness) {
  // A channel is scaled by 255 and rounded: 0.5 gives 127.5, which is shown as 80 in hexadecimal,
  // or 128.
  const Entity pen = create(R"({"color": [1, 0.5, 0, 1], "thickness": 2})");
  EXPECT_EQ(plugin.properties(world, pen), json::parse(R"({"pen": {"color": "#FF8000", "thickness": 2}})"));
  // 1.2 is held to FF and -0.1 to 00, and the alpha of 0.3 has no place in the six digits.
  const Entity bright = create(R"({"color": [1.2, -0.1, 0.5, 0.3]})");
  EXPECT_EQ((*plugin.properties(world, bright))["pen"]["color"], "#FF0080") << "clamped channels, no alpha";
  // An entity without a stroke answers with no value at all, which is not the same as an empty
  // object.
  EXPECT_EQ(plugin.properties(world, world.spawn()), std::nullopt);
}

TEST_F(PenPanel, ColourChangesTakeAllFourBytes) {
  struct Case {
    const char* name;
    const char* properties;
    utils::Color expected;
  };
  const std::vector<Case> cases = {
      {"six digits make it opaque", R"({"pen": {"color": "ff0000"}})", {1, 0, 0, 1}},
      {"with a hash", R"({"pen": {"color": "#ff0000"}})", {1, 0, 0, 1}},
      {"eight digits set the alpha", R"({"pen": {"color": "ff000080"}})", {1, 0, 0, 128.0f / 255.0f}},
      {"a bad length changes nothing", R"({"pen": {"color": "ff00"}})", {0, 0, 1, 0.5f}},
      {"a colour that is no text changes nothing", R"({"pen": {"color": 16711680}})", {0, 0, 1, 0.5f}},
  };
  for (const Case& c : cases) {
    // The starting blue at half alpha differs from the reds in all but its green, so a row that
    // should change nothing is told from one that did. Six digits also have to lift the alpha from
    // 0.5 to 1.
    const Entity pen = create(R"({"color": [0, 0, 1, 0.5]})");
    apply({pen}, c.properties);
    // The comparison is exact: 80 in hexadecimal is 128 / 255, about 0.502, so an expected alpha
    // of 0.5 would fail here.
    EXPECT_EQ(geometry_of(pen).color, c.expected) << c.name;
  }
}

// The section is chosen first and the key is looked up in it afterwards. An empty pen section is
// therefore still the one chosen, and the thickness of 4 under stroke is not reached.
TEST_F(PenPanel, TheKindsSectionWinsOverStrokeAndTheTopLevel) {
  struct Case {
    const char* name;
    const char* properties;
    float thickness;
  };
  const std::vector<Case> cases = {
      {"pen section", R"({"pen": {"thickness": 3}, "stroke": {"thickness": 4}, "thickness": 5})", 3},
      {"stroke section", R"({"stroke": {"thickness": 4}, "thickness": 5})", 4},
      {"top level", R"({"thickness": 5})", 5},
      {"an empty pen section hides the rest", R"({"pen": {}, "stroke": {"thickness": 4}})", 2},
      {"a thickness that is no number", R"({"thickness": "9"})", 2},
  };
  for (const Case& c : cases) {
    // The starting 2 appears in none of the properties, so a result of 2 means that the stroke was
    // left alone.
    const Entity pen = create(R"({"thickness": 2})");
    apply({pen}, c.properties);
    EXPECT_EQ(geometry_of(pen).thickness, c.thickness) << c.name;
  }
}

TEST_F(PenPanel, ThicknessGrowsTheBoxOnEverySide) {
  const Entity pen = create(R"({"points": [[0, 0], [10, 20]], "thickness": 2})");
  // The box is copied out before the change, since the component itself is about to be rewritten.
  const core::BoundingBox before = *world.get<core::BoundingBox>(pen);
  apply({pen}, R"({"pen": {"thickness": 10}})");
  const core::BoundingBox after = *world.get<core::BoundingBox>(pen);
  // The box reaches half the thickness beyond the points. Going from 2 to 10 moves that margin
  // from 1 to 5, which is 4 more on each of the four sides.
  EXPECT_EQ(after, (core::BoundingBox{{before.min.x - 4, before.min.y - 4}, {before.max.x + 4, before.max.y + 4}}));
  EXPECT_EQ(geometry_of(pen).points, (std::vector<core::Vec2>{{0, 0}, {10, 20}}));
}

TEST_F(PenPanel, LockedStrokesAndOtherEntitiesArePassedOver) {
  const Entity locked = create(R"({"color": [0, 0, 1, 1]})");
  (void)world.insert_component(locked, core::Locked{});
  const Entity open = create(R"({"color": [0, 0, 1, 1]})");
  const Entity plain = world.spawn();
  // Spawned and despawned at once, this leaves a handle to an entity that no longer lives, as a
  // stale selection would.
  const Entity gone = world.spawn();
  (void)world.despawn(gone);
  // The open stroke comes last on purpose: if one of the three before it ended the loop instead of
  // being passed over, it would stay blue.
  apply({locked, plain, gone, open}, R"({"pen": {"color": "#00ff00"}})");
  EXPECT_EQ(geometry_of(locked).color, (utils::Color{0, 0, 1, 1}));
  EXPECT_EQ(geometry_of(open).color, (utils::Color{0, 1, 0, 1}));
  // A change must not turn an entity that is no pen into one by giving it a geometry or a box.
  EXPECT_FALSE(world.world.has<pen::PenGeometry>(plain));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(plain));
}

TEST_F(PenPanel, AChangeIsRecordedForTheRenderers) {
  const Entity pen = create(R"({"points": [[0, 0]]})");
  // Creating the pen touches the same components, so the record is emptied first and what is found
  // below can come from the change alone.
  world.changes.clear();
  apply({pen}, R"({"pen": {"thickness": 6}})");
  EXPECT_TRUE(world.changes.changed_entities_of<pen::PenGeometry>().contains(pen));
  EXPECT_TRUE(world.changes.changed_entities_of<core::BoundingBox>().contains(pen));
}

}  // namespace
}  // namespace quillmere::plugins::pen
