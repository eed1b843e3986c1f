// What the panels see of containers and members, and what their changes do to them: on a world, and once
// through the host, whose property entry turns the change into one undo step.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/layout/components.hpp"
#include "quillmere/plugins/layout/layout_plugin.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::layout {
namespace {

using nlohmann::json;

// Reads the JSON that the panels get for containers and members, and applies changes written as
// JSON to see what they do to the components. The world fixture calls the plug-in directly, and
// its settings cases start from the same known container and compare the whole component, so an
// unwanted change to another field shows as well. The last test sends a change through the host
// instead and reads the commit it records, with the values for doing and undoing it.
LayoutContainer grid_settings() {
  LayoutContainer settings;
  settings.mode = LayoutMode::grid;
  return settings;
}

// Leaves the container unset, because the fixture's member() fills it in when it inserts the item.
LayoutItem item_of(std::int32_t order, LayoutLength width, LayoutLength height) {
  LayoutItem item;
  item.order = order;
  item.width = width;
  item.height = height;
  return item;
}

class LayoutPanelWorld : public ::testing::Test {
 protected:
  core::Entity container(LayoutContainer settings = grid_settings()) {
    const core::Entity entity = world.spawn();
    (void)world.insert_component(entity, settings);
    return entity;
  }
  core::Entity member(core::Entity of, LayoutItem item = {}) {
    const core::Entity entity = world.spawn();
    item.container = of;
    (void)world.insert_component(entity, item);
    return entity;
  }
  void offer(core::Entity entity, std::vector<LayoutSortEntry> entries) {
    (void)world.insert_component(entity, LayoutSortMetadata{std::move(entries)});
  }
  // An entity that is neither container nor member yields no value; the text "none" replaces it,
  // so that every answer can be compared as JSON.
  json properties(core::Entity entity) const { return plugin.properties(world, entity).value_or(json("none")); }
  void change(core::Entity entity, const json& property) {
    const std::vector<core::Entity> entities{entity};
    plugin.apply_property(world, entities, property);
  }
  // Reads the component without a check, so it is only for entities that are known to be
  // containers.
  LayoutContainer settings(core::Entity entity) const { return *world.get<LayoutContainer>(entity); }
  LayoutItem item(core::Entity entity) const { return *world.get<LayoutItem>(entity); }

  core::WorldContext world;
  LayoutPlugin plugin;
};

json option(const char* key, const char* label) { return json{{"key", key}, {"label", label}}; }

// The nested entity is a container and a member at once, and each role must show under its own
// key; outer and plain show that a part is absent where the role is.
TEST_F(LayoutPanelWorld, AContainerAndAMemberReportTheirOwnParts) {
  const core::Entity outer = container();
  LayoutContainer nested_settings = grid_settings();
  nested_settings.gap_x = 4.0f;
  // 0.1f has no exact double counterpart in 0.1, so this value reveals whether the JSON holds the
  // widened float or a rounded decimal.
  nested_settings.gap_y = 0.1f;
  nested_settings.grid_columns = 2;
  nested_settings.sort = LayoutSortSpec{"sticker.author", true};
  const core::Entity nested = container(nested_settings);
  (void)world.insert_component(nested, LayoutItem{outer, 3, LayoutLength::pixels(120), LayoutLength::percent(50)});
  const core::Entity plain = world.spawn();

  const json both = properties(nested);
  ASSERT_TRUE(both.contains("layout"));
  ASSERT_TRUE(both.contains("layoutItem"));
  const json& layout = both["layout"];
  EXPECT_EQ(layout["mode"], "grid");
  EXPECT_EQ(layout["gridColumns"], 2);
  EXPECT_EQ(layout["gridRows"], 0);
  EXPECT_EQ(layout["wrap"], "no-wrap");
  // The two gaps differ, 4 and 0.1, which shows that the single "gap" reports the horizontal one.
  EXPECT_EQ(layout["gap"], 4.0);
  EXPECT_EQ(layout["gapX"], 4.0);
  EXPECT_EQ(layout["gapY"], static_cast<double>(0.1f)) << "an f32 is written as its own double";
  EXPECT_EQ(layout["padding"], (json{{"top", 24.0}, {"right", 24.0}, {"bottom", 24.0}, {"left", 24.0}}));
  EXPECT_EQ(layout["justify"], "start");
  EXPECT_EQ(layout["align"], "start");
  EXPECT_EQ(layout["alignContent"], "start");
  EXPECT_EQ(layout["sort"], (json{{"key", "sticker.author"}, {"direction", "desc"}}));
  EXPECT_EQ(both["layoutItem"], (json{{"container", outer.to_bits()},
                                      {"width", {{"kind", "px"}, {"value", 120.0}}},
                                      {"height", {{"kind", "percent"}, {"value", 50.0}}}}))
      << "the order is not reported";

  EXPECT_FALSE(properties(outer).contains("layoutItem"));
  EXPECT_EQ(properties(outer)["layout"]["sort"], nullptr);
  EXPECT_EQ(properties(plain), "none");
  // An entity with both roles lists its container tags before the member tag.
  EXPECT_EQ(plugin.type_tags(world, nested), (std::vector<std::string>{"layout", "shape", "layout-item"}));
  EXPECT_EQ(plugin.type_tags(world, member(outer)), (std::vector<std::string>{"layout-item"}));
  EXPECT_TRUE(plugin.type_tags(world, plain).empty());
}

// The list starts with two fixed options and then goes through the members, adding a key the first
// time it appears, with the label it has there.
TEST_F(LayoutPanelWorld, SortKeysOfferManualAndAddedFirstThenEachMemberKeyOnce) {
  const core::Entity c = container();
  const json bare = properties(c)["layout"]["availableSortKeys"];
  EXPECT_EQ(bare, (json{option("manual", "Manual"), option("added_to_layout", "Added To Layout")}));

  const core::Entity first = member(c);
  // This member's own "manual" entry must not add a second option or rename the fixed one to
  // "Mine".
  offer(first, {{"sticker.author", "Author", std::string("Аня")}, {"manual", "Mine", 1.0}});
  const core::Entity second = member(c);
  // Offers the author key again under another label; the first member's label stays, and only the
  // reaction count is new.
  offer(second, {{"sticker.author", "Автор", std::string("Борис")}, {"sticker.reaction_count", "Reaction Count", 2.0}});
  // Names the container but carries NonLayoutItem, so its key is not offered; nor is that of the
  // next member, which belongs to another container.
  const core::Entity hidden = member(c);
  (void)world.insert_component(hidden, NonLayoutItem{});
  offer(hidden, {{"hidden.key", "Hidden", true}});
  const core::Entity elsewhere = member(container());
  offer(elsewhere, {{"other.key", "Other", true}});

  EXPECT_EQ(properties(c)["layout"]["availableSortKeys"],
            (json{option("manual", "Manual"), option("added_to_layout", "Added To Layout"),
                  option("sticker.author", "Author"), option("sticker.reaction_count", "Reaction Count")}));
}

struct SettingsCase {
  const char* name;
  json change;
  // Fields compared after the change; the container starts with gaps 16, padding 24 and 3 columns.
  LayoutContainer expected;
};

// The descending sort and the 3 columns are set so that a case that clears, replaces or wrongly
// touches them can be told from one that leaves them alone.
LayoutContainer starting_settings() {
  LayoutContainer settings = grid_settings();
  settings.grid_columns = 3;
  settings.sort = LayoutSortSpec{"sticker.author", true};
  return settings;
}

// Applies one edit to the starting settings, so each expected value states only what the change
// should alter.
LayoutContainer settings_with(auto edit) {
  LayoutContainer settings = starting_settings();
  edit(settings);
  return settings;
}

// Values of the wrong type are not all treated alike: a gap, a padding or a column count is left
// as it was, but a sort that is no object clears the present sort. A "layout" object takes the
// place of the outer one, so the gapX of 99 beside it is ignored.
TEST_F(LayoutPanelWorld, SettingsChangesTakeOnlyValuesOfTheirType) {
  // A count is cut to 32 bits and not limited: 4294967298 is 2^32 + 2, which leaves 2 rows. The
  // direction is compared with its case, so "DESC" sorts ascending.
  const std::vector<SettingsCase> cases = {
      {"manual key with spaces clears the sort", {{"sort", {{"key", " manual "}}}}, settings_with([](auto& s) { s.sort.reset(); })},
      {"null clears the sort", {{"sort", nullptr}}, settings_with([](auto& s) { s.sort.reset(); })},
      {"a key without direction sorts ascending",
       {{"sort", {{"key", "sticker.author"}}}},
       settings_with([](auto& s) { s.sort = LayoutSortSpec{"sticker.author", false}; })},
      {"only the exact desc descends",
       {{"sort", {{"key", "sticker.reaction_count"}, {"direction", "DESC"}}}},
       settings_with([](auto& s) { s.sort = LayoutSortSpec{"sticker.reaction_count", false}; })},
      {"a sort that is no object clears it", {{"sort", "sticker.author"}}, settings_with([](auto& s) { s.sort.reset(); })},
      {"one padding side, the others 24",
       {{"padding", {{"top", 4}}}},
       settings_with([](auto& s) { s.padding = LayoutPadding{4, 24, 24, 24}; })},
      {"a padding number changes nothing", {{"padding", 4}}, starting_settings()},
      {"gap then gapY", {{"gap", 10}, {"gapY", 2}}, settings_with([](auto& s) {
         // "gap" sets both directions to 10 and "gapY" then overrides one, leaving 10 and 2;
         // applied the other way round, both would be 10.
         s.gap_x = 10;
         s.gap_y = 2;
       })},
      {"a gap string changes nothing", {{"gap", "10"}}, starting_settings()},
      {"negative columns change nothing", {{"gridColumns", -1}}, starting_settings()},
      {"fractional columns change nothing", {{"gridColumns", 2.5}}, starting_settings()},
      {"rows take the low 32 bits", {{"gridRows", 4294967298ULL}}, settings_with([](auto& s) { s.grid_rows = 2; })},
      {"names of the enumerations",
       {{"justify", "space-evenly"}, {"align", "end"}, {"alignContent", "stretch"}, {"wrap", "wrap"}},
       settings_with([](auto& s) {
         // The JSON names use hyphens, and each property has its own set of names: "stretch" is
         // accepted here for alignContent, while the next case shows that justify does not know
         // it.
         s.justify = LayoutJustify::space_evenly;
         s.align = LayoutAlign::end;
         s.align_content = LayoutAlignContent::stretch;
         s.wrap = true;
       })},
      {"an unknown name is start", {{"justify", "stretch"}}, starting_settings()},
      {"under the layout key", {{"layout", {{"gapX", 7}}}, {"gapX", 99}}, settings_with([](auto& s) { s.gap_x = 7; })},
  };
  for (const SettingsCase& test : cases) {
    SCOPED_TRACE(test.name);
    // A new container for each case, so no case starts from what the one before it left behind.
    const core::Entity c = container(starting_settings());
    change(c, test.change);
    EXPECT_EQ(settings(c), test.expected);
  }
}

// The mode alone creates or removes the component; other settings only edit one that is already
// there.
TEST_F(LayoutPanelWorld, AGridModeMakesAContainerAndAnyOtherModeTakesItAway) {
  const core::Entity plain = world.spawn();
  change(plain, {{"gapX", 4}});
  EXPECT_FALSE(world.world.has<LayoutContainer>(plain)) << "a gap alone makes no container";

  world.changes.clear();
  // "column" is no manual mode, so it makes a container, and the stored mode is grid. The other
  // fields take their defaults, as the comparison with grid_settings() shows.
  change(plain, {{"mode", "column"}});
  ASSERT_TRUE(world.world.has<LayoutContainer>(plain));
  EXPECT_EQ(settings(plain), grid_settings());
  EXPECT_EQ(settings(plain).padding, (LayoutPadding{24, 24, 24, 24}));
  EXPECT_TRUE(world.changes.changed_entities_of<LayoutContainer>().contains(plain));

  // Cleared again so that the mark checked below can only come from the gap change and not from
  // the creation.
  world.changes.clear();
  change(plain, {{"gapY", 3}});
  EXPECT_EQ(settings(plain).gap_y, 3.0f);
  EXPECT_TRUE(world.changes.changed_entities_of<LayoutContainer>().contains(plain));

  // "manual" does not store a manual mode but removes the component, and the settings made so far
  // go with it.
  change(plain, {{"mode", "manual"}});
  EXPECT_FALSE(world.world.has<LayoutContainer>(plain));
}

// Size changes edit an existing membership and never create one, and they leave the order and the
// container as they were.
TEST_F(LayoutPanelWorld, MemberSizesChangeOnMembersOnly) {
  const core::Entity c = container();
  const core::Entity m = member(c, item_of(4, LayoutLength::pixels(80), LayoutLength::pixels(60)));
  // Unlike a gap of the wrong type, a width that is no length object is not ignored: it replaces
  // the 80 px with automatic.
  change(m, {{"width", 5}});
  EXPECT_EQ(item(m).width, LayoutLength::automatic()) << "a bare number is no length here";
  // The change may also come under the "layoutItem" key. Only the width is named, so the height
  // keeps its 60 px.
  change(m, {{"layoutItem", {{"width", {{"kind", "px"}, {"value", 120}}}}}});
  EXPECT_EQ(item(m).width, LayoutLength::pixels(120));
  EXPECT_EQ(item(m).height, LayoutLength::pixels(60));
  // A length with a kind but no value takes 0 as its value.
  change(m, {{"height", {{"kind", "percent"}}}});
  EXPECT_EQ(item(m).height, LayoutLength::percent(0));
  EXPECT_EQ(item(m).order, 4);
  EXPECT_EQ(item(m).container, c);

  const core::Entity outsider = world.spawn();
  change(outsider, {{"width", {{"kind", "px"}, {"value", 120}}}});
  EXPECT_FALSE(world.world.has<LayoutItem>(outsider));
}

TEST(LayoutPanelHost, AChangeThroughTheHostIsOneCommitOfTheContainersSettings) {
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<LayoutPlugin>());
  // The options own the plug-in through a unique_ptr and cannot be copied, so they are moved into
  // the host.
  kavelo::test::TestHost host(std::move(options));
  const core::Entity c = kavelo::test::spawn_box(host->world, 0, 0, 200, 100);
  ASSERT_TRUE(host->component_registry->create_component(host->world, c, json{{"type", "layout"}, {"mode", "grid"}}));
  // This frame and flush let the events of the set-up come out first; the recorder is cleared
  // afterwards, so that only the commit of the property change is counted below.
  host.frame();
  host->flush_events();
  host.recorder.clear();

  const std::vector<core::Entity> entities{c};
  host->apply_plugin_property("layout", entities, json{{"layout", {{"gap", 10}}}});
  host.frame();
  host->flush_events();
  const auto commits = host.recorder.named("world_commit");
  // One commit with one action and a single forward write means that one undo takes the whole
  // change back.
  ASSERT_EQ(commits.size(), 1u);
  const json& actions = (*commits[0].payload)["actions"];
  ASSERT_EQ(actions.size(), 1u);
  ASSERT_EQ(actions[0]["forward"].size(), 1u);
  EXPECT_EQ(actions[0]["forward"][0]["component"]["gapX"], 10.0);
  // The inverse holds the gap from before the change, the default 16, beside the 10 of the forward
  // write.
  EXPECT_EQ(actions[0]["inverse"][0]["component"]["gapX"], 16.0);
  // "gap" sets both directions; the commit was checked for the horizontal one, so the vertical one
  // is read from the world.
  EXPECT_EQ(host->world.get<LayoutContainer>(c)->gap_y, 10.0f);
}

}  // namespace
}  // namespace quillmere::plugins::layout
