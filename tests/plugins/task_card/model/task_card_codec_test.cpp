/*
 * Checks how a task card travels between JSON keys and components through TaskCardFactory. The
 * tests hand a set of keys to create(), which adds the type key and lets the factory fill a fresh
 * entity. They then look at the TaskCard and the components beside it, or write the entity back
 * with serialize() and compare the JSON. Unusable values are expected to fall back to a default or
 * be dropped, not to fail the load. The world also keeps a record of changes, and both creating
 * and removing a card must show up in it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/task_card/task_card_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_error.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/task_card/model/task_card_factory.hpp"

namespace quillmere::plugins::task_card {
namespace {

using nlohmann::json;

// Holds a factory beside the world of CardWorld. GoogleTest builds a new fixture object for each
// TEST_F, so nothing carries over between tests, while the cases of one table share the world and
// get an entity each.
class TaskCardCodec : public testing::CardWorld {
 protected:
  // Reports a refused create with EXPECT and still returns the entity, because ASSERT needs a
  // function that returns void. After such a failure the entity may lack components.
  core::Entity create(const json& keys) {
    const core::Entity entity = world.spawn();
    const auto created = factory.create(world, entity, with_type(keys));
    EXPECT_TRUE(created) << (created ? "" : created.error().text);
    return entity;
  }

  TaskCard read(const json& keys) { return card(create(keys)); }

  // Takes the keys by value, so the caller's JSON stays as it was. A null value, as from
  // with_type({}), becomes an object on the first keyed assignment.
  static json with_type(json keys) {
    keys["type"] = "task-card";
    return keys;
  }

  // An entity that cannot be written gives a null JSON after the failed expectation, so no empty
  // result is dereferenced and the test's own comparison fails too.
  json written(core::Entity entity) const {
    const auto record = factory.serialize(world, entity);
    EXPECT_TRUE(record);
    return record ? *record : json();
  }

  TaskCardFactory factory;
};

// With only the type key the card takes its defaults, and the components around it are set up as
// well: placement, bounds, z-index, marker, kind and SkipTextScaleBake. The font size of 17 is 5 %
// of the default width, 340.
TEST_F(TaskCardCodec, TypeAloneMakesADefaultElement) {
  const core::Entity entity = create(json::object());

  const TaskCard read_card = card(entity);
  EXPECT_EQ(read_card.title, "");
  EXPECT_EQ(read_card.color, "#4C6FFF");
  EXPECT_FALSE(read_card.has_meta_row());
  // The optionals are tested together: a single one that is present makes the whole expression
  // true.
  EXPECT_FALSE(read_card.status_label || read_card.status_color || read_card.assignee_name || read_card.assignee_color);
  EXPECT_TRUE(read_card.tags.empty());
  EXPECT_TRUE(read_card.tag_ids.empty());
  EXPECT_FALSE(read_card.collapsed_height);
  EXPECT_FLOAT_EQ(read_card.width, 340.0f);
  EXPECT_FLOAT_EQ(read_card.title_font_size, 17.0f);
  // A blank title: 17 + 2 × 1.36 + 1.4 × 17.
  EXPECT_NEAR(read_card.height, 43.52f, 1e-4);

  EXPECT_EQ(*world.get<core::Transform>(entity), core::Transform{});
  // The bounds are centred on the origin, so the upper corner is half the size: 340 / 2 = 170 and
  // 43.52 / 2 = 21.76.
  const auto box = bounds(entity);
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ(box->max.x, 170.0f);
  EXPECT_NEAR(box->max.y, 21.76f, 1e-4);
  EXPECT_EQ(box->min.x, -box->max.x);
  EXPECT_EQ(box->min.y, -box->max.y);
  EXPECT_EQ(*world.get<core::ZIndex>(entity), (core::ZIndex{0, core::ZIndex::normal_layer}));
  EXPECT_TRUE(world.world.has<core::ElementMarker>(entity));
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "task-card");
  EXPECT_TRUE(world.world.has<core::SkipTextScaleBake>(entity));
  EXPECT_TRUE(world.changes.changed_entities_of<TaskCard>().contains(entity));
  EXPECT_TRUE(world.changes.changed_entities_of<core::SkipTextScaleBake>().contains(entity));
  // Title box and shape come later, from the model.
  EXPECT_FALSE(world.world.has<core::text::TextBoxContent>(entity));
  EXPECT_FALSE(geometry(entity));
}

// A usable width without a usable height, or the reverse, brings back both defaults, 340 by 168.
// Numbers given as text do not count, nor does 1e39, since the largest float is about 3.4e38. So
// width 1e39 with height 90 yields a height of 168, not 90.
TEST_F(TaskCardCodec, WidthAndHeightAreUsedOnlyAsAPair) {
  struct Case {
    const char* name;
    json keys;
    float width, height;
  } cases[] = {
      {"width alone", {{"width", 500}}, 340.0f, 168.0f},
      {"height alone", {{"height", 90}}, 340.0f, 168.0f},
      {"both", {{"width", 500}, {"height", 90.5}}, 500.0f, 90.5f},
      {"a width that is text", {{"width", "500"}, {"height", 90}}, 340.0f, 168.0f},
      {"a width beyond a float", {{"width", 1e39}, {"height", 90}}, 340.0f, 168.0f},
  };
  for (const Case& c : cases) {
    json keys = c.keys;
    keys["title"] = "T";  // a blank title would replace the height
    const TaskCard read_card = read(keys);
    EXPECT_FLOAT_EQ(read_card.width, c.width) << c.name;
    EXPECT_FLOAT_EQ(read_card.height, c.height) << c.name;
  }
}

// The given size counts only above 0.5, and after narrowing to float: floats just above 0.5 are
// about 6e-8 apart, so 0.50000001 rounds to exactly 0.5 and is ignored. Otherwise the size is 5 %
// of the width, as in 500 × 0.05 = 25. The wide card gives a height too, because a width alone
// would be dropped.
TEST_F(TaskCardCodec, TitleFontSizeAboveHalfIsUsedElseFivePercentOfTheWidth) {
  struct Case {
    const char* name;
    json keys;
    float expected;
  } cases[] = {
      {"0.5 is ignored", {{"titleFontSize", 0.5}}, 17.0f},
      {"0.6 is used", {{"titleFontSize", 0.6}}, 0.6f},
      {"judged as a float: 0.50000001 is 0.5", {{"titleFontSize", 0.50000001}}, 17.0f},
      {"absent on a wide card", {{"width", 500}, {"height", 100}}, 25.0f},
      {"text is absent", {{"titleFontSize", "20"}}, 17.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(read(c.keys).title_font_size, c.expected) << c.name;
}

// JSON floats are refused even when whole, so 2.0 gives 0. Integers beyond 32 bits keep their low
// 32 bits and are not clamped: 4294967297 is 2^32 + 1 and gives 1, and 18446744073709551615 has
// all 64 bits set, which reads as -1.
TEST_F(TaskCardCodec, ZIndexTakesIntegersOnly) {
  struct Case {
    const char* name;
    json value;
    std::int32_t expected;
  } cases[] = {
      {"2.0 is no integer", 2.0, 0},   {"3", 3, 3},   {"negative", -4, -4},
      {"low 32 bits", 4294967297LL, 1}, {"text", "3", 0}, {"a large unsigned", 18446744073709551615ULL, -1},
  };
  for (const Case& c : cases) {
    const core::Entity entity = create(json{{"zIndex", c.value}});
    EXPECT_EQ(world.get<core::ZIndex>(entity)->value, c.expected) << c.name;
  }
}

// An empty string and a value of another type count as not given: the colour falls back to its
// default and an optional field stays absent. A blank string is not empty, so the colour " " is
// kept. The optional keys get distinct values in the last case, so two keys swapped in the reader
// would show up.
TEST_F(TaskCardCodec, TextFieldsReadLeniently) {
  struct Case {
    const char* name;
    json keys;
    std::function<void(const TaskCard&)> check;
  } cases[] = {
      {"an empty colour is the default", {{"color", ""}}, [](const TaskCard& c) { EXPECT_EQ(c.color, "#4C6FFF"); }},
      {"a blank colour stays", {{"color", " "}}, [](const TaskCard& c) { EXPECT_EQ(c.color, " "); }},
      {"a colour that is a number is the default", {{"color", 5}},
       [](const TaskCard& c) { EXPECT_EQ(c.color, "#4C6FFF"); }},
      {"the title is not trimmed", {{"title", "  a \n"}}, [](const TaskCard& c) { EXPECT_EQ(c.title, "  a \n"); }},
      {"empty optional texts are absent",
       {{"status", ""}, {"statusLabel", ""}, {"statusColor", ""}, {"assignee", ""}, {"assigneeName", ""},
        {"assigneeColor", ""}, {"startDate", ""}, {"endDate", ""}},
       [](const TaskCard& c) {
         EXPECT_FALSE(c.status || c.status_label || c.status_color || c.assignee || c.assignee_name ||
                      c.assignee_color || c.start_date || c.end_date);
       }},
      {"optional texts of other types are absent",
       {{"status", 1}, {"assignee", true}, {"startDate", json::array()}, {"endDate", nullptr}},
       [](const TaskCard& c) { EXPECT_FALSE(c.status || c.assignee || c.start_date || c.end_date); }},
      {"optional texts are read under their keys",
       {{"status", "s"}, {"statusLabel", "sl"}, {"statusColor", "sc"}, {"assignee", "a"}, {"assigneeName", "an"},
        {"assigneeColor", "ac"}, {"startDate", "sd"}, {"endDate", "ed"}},
       [](const TaskCard& c) {
         EXPECT_EQ(c.status, "s");
         EXPECT_EQ(c.status_label, "sl");
         EXPECT_EQ(c.status_color, "sc");
         EXPECT_EQ(c.assignee, "a");
         EXPECT_EQ(c.assignee_name, "an");
         EXPECT_EQ(c.assignee_color, "ac");
         EXPECT_EQ(c.start_date, "sd");
         EXPECT_EQ(c.end_date, "ed");
       }},
  };
  for (const Case& c : cases) {
    // The checks sit in lambdas that do not know the case name, so the trace adds it to their
    // failures.
    SCOPED_TRACE(c.name);
    c.check(read(c.keys));
  }
}

// A tag needs a non-empty string id and a label. Entries without them are dropped one by one and
// do not spoil their neighbours. A missing colour and an empty one both become #64748B.
TEST_F(TaskCardCodec, TagsNeedAnIdAndALabel) {
  const json tags = json::parse(R"([
    {"id": "t1", "label": "Design", "color": "#FF0000"},
    {"id": "t2", "label": "No colour"},
    {"id": "t3", "label": "Empty colour", "color": ""},
    {"id": "t4"},
    {"id": "", "label": "Empty id"},
    {"id": 5, "label": "Numeric id"},
    {"label": "No id"},
    "t6"
  ])");
  const TaskCard read_card = read(json{{"tags", tags}});
  const std::vector<TaskLabel> expected = {
      {"t1", "Design", "#FF0000"}, {"t2", "No colour", "#64748B"}, {"t3", "Empty colour", "#64748B"}};
  EXPECT_EQ(read_card.tags, expected);
  // Reading tags does not fill the tag ids; on loading, the two keys are independent.
  EXPECT_TRUE(read_card.tag_ids.empty());
}

// Items that are not strings are dropped, but an empty string stays, unlike in tags, where an
// empty id drops the entry. A lone string in place of the array gives no ids.
TEST_F(TaskCardCodec, TagIdsKeepEveryStringInOrder) {
  EXPECT_EQ(read(json{{"tagIds", json::array({"a", 3, ""})}}).tag_ids, (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(read(json{{"tagIds", "a"}}).tag_ids.empty());
}

// A position array replaces x and y as a whole: with position [5] and x 10 the result is (5, 0).
// Missing or mistyped items become 0 in a position but 1 in a scale, so a partial scale does not
// flatten the card: [2] gives (2, 1) and [null, 3] gives (1, 3).
TEST_F(TaskCardCodec, PlacementKeys) {
  const auto placed = [](core::Vec2 position, core::Vec2 scale = {1, 1}, float rotation = 0.0f) {
    return core::Transform{.position = position, .scale = scale, .rotation = rotation, .extra = 0.0f};
  };
  struct Case {
    const char* name;
    json keys;
    core::Transform expected;
  } cases[] = {
      {"x and y", {{"x", 10}, {"y", -20}}, placed({10, -20})},
      {"position wins over x and y", {{"position", {1, 2}}, {"x", 10}, {"y", 20}}, placed({1, 2})},
      {"a short position fills in 0", {{"position", {5}}, {"x", 10}}, placed({5, 0})},
      {"rotation", {{"rotation", 0.5}}, placed({0, 0}, {1, 1}, 0.5f)},
      {"a short scale fills in 1", {{"scale", {2}}}, placed({0, 0}, {2, 1})},
      {"a plain number is no scale", {{"scale", 2}}, placed({0, 0})},
      {"items of other types take defaults", {{"position", {"1", 2}}, {"scale", {nullptr, 3}}},
       placed({0, 2}, {1, 3})},
  };
  for (const Case& c : cases) {
    const core::Entity entity = create(c.keys);
    EXPECT_EQ(*world.get<core::Transform>(entity), c.expected) << c.name;
  }
}

// The same record is applied twice to show the difference: create() leaves a Transform that is
// already there untouched, rotation and scale included, while replace() takes the placement from
// the keys.
TEST_F(TaskCardCodec, CreateKeepsAnExistingPlacementAndUpdateAppliesTheNewOne) {
  const json moved = with_type({{"title", "T"}, {"x", 50}, {"y", 60}, {"rotation", 1}, {"scale", {2, 2}}});
  const core::Transform placed{.position = {1, 2}, .scale = {1, 1}, .rotation = 0.25f, .extra = 0};
  const core::Entity entity = world.spawn();
  // The transform must be there before create(), or the keys would place the card at (50, 60)
  // straight away.
  ASSERT_TRUE(world.insert_component(entity, placed));

  ASSERT_TRUE(factory.create(world, entity, moved));
  EXPECT_EQ(*world.get<core::Transform>(entity), placed);

  ASSERT_TRUE(factory.replace(world, entity, moved));
  EXPECT_EQ(*world.get<core::Transform>(entity),
            (core::Transform{.position = {50, 60}, .scale = {2, 2}, .rotation = 1, .extra = 0}));
  EXPECT_EQ(card(entity).title, "T");
}

// A bare entity gets the marker and the kind task-card, as the first test shows. This child
// already has a parent and a kind of its own, so it stays unmarked and keeps the name frame-child.
TEST_F(TaskCardCodec, MarkerAndKindAreAddedOnlyWhereMissing) {
  const core::Entity parent = world.spawn();
  const core::Entity child = world.spawn();
  ASSERT_TRUE(world.insert_component(child, core::Parent{parent}));
  ASSERT_TRUE(world.insert_component(child, core::EntityType{"frame-child"}));

  ASSERT_TRUE(factory.create(world, child, with_type({})));

  EXPECT_FALSE(world.world.has<core::ElementMarker>(child));
  EXPECT_EQ(world.get<core::EntityType>(child)->name, "frame-child");
}

// For a blank title the given height gives way to the natural one: one line at the font size,
// twice the padding, 1.4 × the size, plus the rows. With a status and a tag at size 17 that is 17
// + 2.72 + 23.8 + 23.8 + 22.1 = 89.42. Padding is 0.08 × the size but at least 1, so size 2 gives
// 2 + 2 + 2.8 = 6.8. A collapsedHeight or a title that is not blank prevents the replacement.
TEST_F(TaskCardCodec, BlankTitleTakesTheNaturalHeightUnlessPinned) {
  struct Case {
    const char* name;
    json keys;
    float height;
  } cases[] = {
      {"white space is blank", {{"title", " \n "}, {"width", 340}, {"height", 500}}, 43.52f},
      {"rows count", {{"status", "s"}, {"tags", {{{"id", "t"}, {"label", "l"}}}}}, 89.42f},
      {"tag ids alone add no row", {{"tagIds", {"t"}}}, 43.52f},
      {"padding is at least 1", {{"width", 200}, {"height", 100}, {"titleFontSize", 2}}, 2.0f + 2.0f + 2.8f},
      {"a pin keeps the given height", {{"width", 340}, {"height", 500}, {"collapsedHeight", 60}}, 500.0f},
      {"a title keeps the given height", {{"title", "x"}, {"width", 340}, {"height", 500}}, 500.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(read(c.keys).height, c.height, 1e-3) << c.name;
}

// Absent optionals are written as null and empty lists as [], so their keys are present in the
// output. Rotation, scale and z-index are left out at their defaults, while x and y are written
// even at 0.
TEST_F(TaskCardCodec, DefaultCardWritesNullsAndLeavesOutUnitPlacement) {
  const core::Entity entity = create(json::object());
  const json expected = json::parse(R"({
    "type": "task-card", "title": "", "color": "#4C6FFF", "width": 340.0, "x": 0.0, "y": 0.0,
    "status": null, "statusLabel": null, "statusColor": null,
    "assignee": null, "assigneeName": null, "assigneeColor": null,
    "tagIds": [], "tags": [], "startDate": null, "endDate": null,
    "collapsedHeight": null, "titleFontSize": 17.0
  })");
  json out = written(entity);
  ASSERT_TRUE(out.contains("height"));
  // The height comes out of float arithmetic, so it is checked with a tolerance and taken out
  // before the exact comparison of the rest.
  EXPECT_NEAR(out["height"].get<double>(), 43.52, 1e-4);
  out.erase("height");
  EXPECT_EQ(out, expected);
}

// Nothing here is derived: the title is not blank, so height 120 survives, and font size 20 is
// above 0.5. The numbers are exact as floats, and the JSON library compares integers and floats by
// value, so 300 equals 300.0. The tag id "x" is kept although no tag has it.
TEST_F(TaskCardCodec, WritesEveryFieldItRead) {
  const json keys = json::parse(R"({
    "title": "Plan", "color": "#112233", "width": 300, "height": 120, "x": 4, "y": 5,
    "status": "s", "statusLabel": "Doing", "statusColor": "#00FF00",
    "assignee": "u", "assigneeName": "Ann", "assigneeColor": "#0000FF",
    "tagIds": ["t1", "x"], "tags": [{"id": "t1", "label": "Design", "color": "#FF0000"}],
    "startDate": "2026-01-01", "endDate": "2026-02-01", "collapsedHeight": 90, "titleFontSize": 20,
    "rotation": 0.5, "scale": [2, 3], "zIndex": 7
  })");
  json expected = keys;
  expected["type"] = "task-card";
  EXPECT_EQ(written(create(keys)), expected);
}

// While a title box exists, its text is what gets written, ahead of the title stored in the card.
// A title changed only in the card would therefore not reach the saved record.
TEST_F(TaskCardCodec, TitleBoxTextIsWrittenAsTheTitle) {
  const core::Entity entity = create(json{{"title", "stored"}});
  core::text::TextBoxContent box(100.0f);
  box.blocks = core::text::blocks_from_plain_text("typed\nlines");
  give_box(entity, box);

  EXPECT_EQ(written(entity)["title"], "typed\nlines");
}

// serialize() needs both the TaskCard and the Transform. Each entity lacks one of them, to show
// that either gap gives an empty result.
TEST_F(TaskCardCodec, NoObjectWithoutACardOrATransform) {
  const core::Entity no_transform = create(json::object());
  ASSERT_TRUE(world.remove_component<core::Transform>(no_transform));
  EXPECT_FALSE(factory.serialize(world, no_transform));

  const core::Entity no_card = world.spawn();
  ASSERT_TRUE(world.insert_component(no_card, core::Transform{}));
  EXPECT_FALSE(factory.serialize(world, no_card));
  EXPECT_FALSE(factory.snapshot(world, no_card));
}

// The error text names the transform, which shows that create() fails at that insert and passes
// the world's own error on behind a prefix.
TEST_F(TaskCardCodec, CreateOnADespawnedEntityFailsAtTheTransform) {
  const core::Entity gone = world.spawn();
  ASSERT_TRUE(world.despawn(gone));

  const auto created = factory.create(world, gone, with_type({{"title", "T"}}));

  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().text,
            "Failed to insert transform: " + core::to_string(core::WorldError::entity_not_found(gone)));
}

// ElementMarker goes together with the card, transform, bounds and z-index, while EntityType,
// SkipTextScaleBake and the title box stay. The removal must be recorded for the card and the
// transform.
TEST_F(TaskCardCodec, RemoveTakesOffTheElementButKeepsKindMarkerAndTitleBox) {
  const core::Entity entity = create(json{{"title", "T"}});
  give_box(entity, core::text::TextBoxContent(10.0f));
  // Creating the card has recorded TaskCard too, so without this the TaskCard check at the end
  // would pass whatever remove() did.
  world.changes.clear();

  ASSERT_TRUE(factory.remove(world, entity));
  ASSERT_TRUE(factory.remove(world, entity));  // nothing left to take: still no failure

  EXPECT_FALSE(world.world.has<TaskCard>(entity));
  EXPECT_FALSE(world.world.has<core::Transform>(entity));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(entity));
  EXPECT_FALSE(world.world.has<core::ZIndex>(entity));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(entity));
  EXPECT_TRUE(world.world.has<core::EntityType>(entity));
  EXPECT_TRUE(world.world.has<core::SkipTextScaleBake>(entity));
  EXPECT_TRUE(world.world.has<core::text::TextBoxContent>(entity));
  EXPECT_TRUE(world.changes.changed_entities_of<TaskCard>().contains(entity));
  EXPECT_TRUE(world.changes.changed_entities_of<core::Transform>().contains(entity));
}

// One string serves as factory name, element kind and sole component type. It is the value
// with_type() puts under the type key.
TEST_F(TaskCardCodec, KindAndKeys) {
  EXPECT_EQ(factory.name(), "task-card");
  EXPECT_EQ(factory.element_kind(), "task-card");
  const auto keys = factory.kind_component_types();
  ASSERT_TRUE(keys);
  EXPECT_EQ(std::vector<std::string_view>(keys->begin(), keys->end()), std::vector<std::string_view>{"task-card"});
}

// A card with every field drawn from a fixed seed, some fields left out.
json generated_card(std::mt19937& random) {
  // The generator's sequence is fixed by the standard for a given seed, but how the distributions
  // turn it into values is left to the library, so the cards can differ between toolchains.
  std::uniform_real_distribution<float> size(20.0f, 900.0f);
  std::uniform_int_distribution<int> coin(0, 1);
  std::uniform_int_distribution<int> count(0, 3);
  // The value is an argument, so it is drawn before the coin is tossed, whether or not the field
  // is kept.
  const auto maybe = [&](json& out, const char* key, json value) {
    if (coin(random)) out[key] = std::move(value);
  };
  json out = {{"type", "task-card"}, {"width", size(random)}, {"height", size(random)}};
  // An empty or missing title can bring the natural height into the round trip in place of the
  // drawn one.
  maybe(out, "title", coin(random) ? json("Task\n" + std::to_string(random() % 100)) : json(""));
  maybe(out, "color", "#A1B2C3");
  maybe(out, "status", "s" + std::to_string(random() % 9));
  maybe(out, "statusLabel", "Doing");
  maybe(out, "assignee", "u1");
  maybe(out, "assigneeName", "Ann");
  maybe(out, "startDate", "2026-03-04");
  // An empty date reads as absent, so it is written back as null.
  maybe(out, "endDate", "");
  maybe(out, "collapsedHeight", size(random));
  maybe(out, "titleFontSize", size(random) / 20.0f);
  maybe(out, "x", size(random) - 400.0f);
  maybe(out, "y", size(random) - 400.0f);
  maybe(out, "rotation", size(random) / 300.0f);
  maybe(out, "scale", json::array({size(random) / 300.0f, size(random) / 300.0f}));
  maybe(out, "zIndex", static_cast<int>(random() % 50) - 25);
  json tags = json::array();
  json ids = json::array();
  // Counts down, so three tags come as t3, t2, t1. They carry no colour, which leaves the default
  // to be filled in on reading.
  for (int i = count(random); i > 0; --i) {
    tags.push_back({{"id", "t" + std::to_string(i)}, {"label", "Tag " + std::to_string(i)}});
    ids.push_back("t" + std::to_string(i));
  }
  maybe(out, "tags", tags);
  maybe(out, "tagIds", ids);
  return out;
}

// Compares the first written form with the second and not with the source, which may lack keys or
// have a height that a blank title replaces. Going through dump() and parse() takes the text form
// into the check as well.
TEST_F(TaskCardCodec, GeneratedCardsSurviveAWriteAndARead) {
  std::mt19937 random(174);
  for (int i = 0; i < 20; ++i) {
    const json source = generated_card(random);
    const json first = written(create(source));
    const json second = written(create(json::parse(first.dump())));
    EXPECT_EQ(second, first) << source.dump();
  }
}

}  // namespace
}  // namespace quillmere::plugins::task_card
