/*
 * Checks the children that update_card_badges gives a task card: the status badge, the date badge
 * with its calendar icon, the assignee's circle or picture, and the tag chips. A case fills in a
 * TaskCard, places it in the fixture's world, runs a pass and finds the children by owner card and
 * part code. The world keeps its state between passes, so several cases edit the stored card or
 * the avatar resource, run the pass again and compare entities, components or recorded changes.
 * Expected positions count from the card's centre, with y growing downwards, and sizes follow from
 * the font size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/plugins/image_element/components.hpp"
#include "render/card_badges.hpp"
#include "render/card_children.hpp"
#include "render/card_colors.hpp"
#include "render/card_part.hpp"
#include "plugins/task_card/task_card_fixture.hpp"

namespace quillmere::plugins::task_card {
namespace {

using core::text::TextBoxContent;

// A 340-wide card with a derived font size (17) and nothing in its rows yet: every case adds what it shows.
TaskCard bare_card() {
  TaskCard card;
  card.title = "Plan";
  card.width = 340.0f;
  card.height = 168.0f;
  // With 0.5 here the renderer works with its derived size instead of the stored one; cases that
  // change the width but need chips of a known size store 17 themselves.
  card.title_font_size = 0.5f;
  return card;
}

// Labels run "Tag0", "Tag1" and so on, so up to ten of them have four characters each and their
// chips come out equally wide.
std::vector<TaskLabel> tags(int count) {
  std::vector<TaskLabel> labels;
  for (int i = 0; i < count; ++i) {
    labels.push_back(TaskLabel{"t" + std::to_string(i), "Tag" + std::to_string(i), "#22C55E"});
  }
  return labels;
}

// The lookups below read TaskCardOwned from the live world rather than the children map handed to
// the pass, so a wrong map cannot hide a wrong result.
class CardBadges : public testing::CardWorld {
 protected:
  // One pass as the renderer runs it: the children map made afresh from the world.
  void pass(core::Entity card) {
    // Rebuilding the map here means that children made or despawned since the last pass are taken
    // into account, and a case has no map to keep up to date.
    TaskCardChildren children = TaskCardChildren::from_world(world);
    update_card_badges(world, children, card);
  }

  // Walks the whole query instead of stopping at the first match, so a second child with the same
  // owner and code is reported as a failure. With duplicates the last one met is returned, with no
  // match an empty optional.
  std::optional<core::Entity> child(core::Entity card, std::uint8_t code) const {
    std::optional<core::Entity> found;
    for (auto [entity, owned] : world.query<const TaskCardOwned>()) {
      if (owned.card == card && owned.part == code) {
        EXPECT_FALSE(found) << "two children for code " << int(code);
        found = entity;
      }
    }
    return found;
  }
  std::optional<core::Entity> child(core::Entity card, CardPart part) const { return child(card, part_code(part)); }

  // A missing child is recorded with EXPECT because ASSERT works only in functions returning void.
  // The case therefore runs on with a default entity after the failure.
  core::Entity must_child(core::Entity card, std::uint8_t code) const {
    const auto found = child(card, code);
    EXPECT_TRUE(found) << "no child for code " << int(code);
    return found.value_or(core::Entity{});
  }
  core::Entity must_child(core::Entity card, CardPart part) const { return must_child(card, part_code(part)); }

  // Sorted because the order of the query is not what the cases are about: they compare with lists
  // in ascending code order. Duplicates stay in the list, so an extra child makes the comparison
  // fail.
  std::vector<std::uint8_t> codes(core::Entity card) const {
    std::vector<std::uint8_t> found;
    for (auto [entity, owned] : world.query<const TaskCardOwned>()) {
      if (owned.card == card) found.push_back(owned.part);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // These three dereference the component straight away, so the entity must be alive and hold it.
  core::Transform transform_of(core::Entity entity) const { return *world.get<core::Transform>(entity); }
  core::Geometry geometry_of(core::Entity entity) const { return *world.get<core::Geometry>(entity); }
  std::string text_of(core::Entity entity) const {
    return core::text::blocks_to_plain_text(world.get<TextBoxContent>(entity)->blocks);
  }
};

// Both ends are included, and the codes between them are taken to be in use without a gap. The
// counter is an int so that a last code of 255 would still end the loop, which an eight-bit
// counter could not do.
std::vector<std::uint8_t> range(CardPart first, CardPart last) {
  std::vector<std::uint8_t> codes;
  for (int code = part_code(first); code <= part_code(last); ++code) codes.push_back(static_cast<std::uint8_t>(code));
  return codes;
}

TEST_F(CardBadges, StatusBadgeOfTheWorkedExample) {
  TaskCard data = bare_card();
  data.status = "s1";
  data.status_label = "Done";
  const core::Entity card = place(data);

  pass(card);

  const CardRowMeasures m = card_row_measures(data);
  // At font size 17 the badge font is 0.55 · 17 = 9.35, the height is 0.62 of the 23.8 high row,
  // and the padding is 0.55 · 9.35 = 5.1425.
  EXPECT_NEAR(m.badge_font, 9.35f, 1e-4);
  EXPECT_NEAR(m.badge_height, 14.756f, 1e-4);
  EXPECT_NEAR(m.badge_padding, 5.1425f, 1e-4);
  const core::Entity background = must_child(card, CardPart::status_background);
  // The row's left end is -170 + 15.3 = -154.7. "Done" is estimated at 4 · 0.55 · 9.35 = 20.57,
  // and two paddings of 5.1425 make the badge 30.855 wide, so its centre is -154.7 + 15.4275 =
  // -139.2725.
  EXPECT_NEAR(transform_of(background).position.x, -139.2725f, 1e-3);
  EXPECT_NEAR(transform_of(background).position.y, 84.0f - 11.9f - 11.9f, 1e-3);  // the meta row's centre
  const core::Geometry shape = geometry_of(background);
  EXPECT_EQ(shape.kind, core::Geometry::rounded_rect);
  // For a rounded rectangle the values are width, height and corner radius, in that order.
  EXPECT_NEAR(shape.values[0], 30.855f, 1e-3);
  EXPECT_NEAR(shape.values[1], 14.756f, 1e-3);
  EXPECT_NEAR(shape.values[2], 0.28f * 14.756f, 1e-3);
  // The background lies at 2 and its text at 3, so the label is drawn over the fill.
  EXPECT_EQ(world.get<core::LocalZ>(background)->value, 2);
  EXPECT_TRUE(world.get<core::Parent>(background));
  EXPECT_TRUE(world.world.has<core::NonSelectable>(background));

  const core::Entity text = must_child(card, CardPart::status_text);
  EXPECT_EQ(text_of(text), "Done");
  const auto box = world.get<TextBoxContent>(text);
  EXPECT_NEAR(box->font_size, 9.35f, 1e-4);
  // The text box is as large as the whole badge and centres its content both ways, so the label
  // needs no offset of its own.
  EXPECT_NEAR(box->width, 30.855f, 1e-3);
  EXPECT_NEAR(*box->height, 14.756f, 1e-3);
  EXPECT_FLOAT_EQ(box->padding, 1.0f);  // 0.1 · 9.35 is raised to 1
  EXPECT_TRUE(box->centered);
  EXPECT_EQ(box->alignment, core::text::TextAlign::Center);
  EXPECT_EQ(box->vertical_align, core::text::VerticalAlign::Center);
  EXPECT_TRUE(box->layout_dirty);
  EXPECT_EQ(world.get<core::LocalZ>(text)->value, 3);
}

TEST_F(CardBadges, StatusColourFallsBackToGreyWithDarkText) {
  // An unset colour and an empty one must give the same result. Both rounds place a card in the
  // same world, which works because the lookups go by owner card.
  for (const std::optional<std::string>& color : {std::optional<std::string>(), std::optional<std::string>("")}) {
    TaskCard data = bare_card();
    data.status = "s1";
    data.status_label = "Done";
    data.status_color = color;
    const core::Entity card = place(data);

    pass(card);

    EXPECT_EQ(world.get<core::Fill>(must_child(card, CardPart::status_background))->start,
              parse_task_card_color("#94A3B8"));
    EXPECT_EQ(world.get<TextBoxContent>(must_child(card, CardPart::status_text))->color,
              contrast_text_color("#94A3B8"));
  }
}

// A label or a name alone does not count: status and assignee themselves are unset here and there
// is no date, so the row has no height and the pass makes no child.
TEST_F(CardBadges, StatusLabelWithoutStatusShowsNoMetaRow) {
  TaskCard data = bare_card();
  data.status_label = "Done";
  data.assignee_name = "Anna";
  data.start_date = std::nullopt;
  const core::Entity card = place(data);

  pass(card);

  EXPECT_EQ(card_row_measures(data).meta_row, 0.0f);
  EXPECT_TRUE(codes(card).empty());
}

TEST_F(CardBadges, DateBadgeAndCalendarOfTheWorkedExample) {
  TaskCard data = bare_card();
  data.start_date = "2024-03-05";
  const core::Entity card = place(data);

  pass(card);

  // No status: the date badge begins at the row's left end, -154.7.
  const core::Entity background = must_child(card, CardPart::date_background);
  EXPECT_NEAR(transform_of(background).position.x, -131.787094f, 1e-3);
  // "05.03" is estimated at 5 · 0.55 · 9.35 = 25.7125. Two paddings add 10.285, the icon 8.145312
  // and the gap after it 1.683, which gives 45.825812; half of that right of -154.7 is the centre
  // checked above.
  EXPECT_NEAR(geometry_of(background).values[0], 45.825812f, 1e-3);
  EXPECT_EQ(world.get<core::Fill>(background)->start, date_badge_fill);
  const core::Entity text = must_child(card, CardPart::date_text);
  EXPECT_EQ(text_of(text), "05.03");
  EXPECT_NEAR(transform_of(text).position.x, -124.301688f, 1e-3);  // shifted by half the icon's inset
  // The icon's inset is 5.1425 + 8.145312 + 1.683 = 14.970812. Taken off the badge width it leaves
  // 30.855 for the text, and half of it, 7.485406, is the shift of the text's centre.
  EXPECT_NEAR(world.get<TextBoxContent>(text)->width, 30.855f, 1e-3);
  EXPECT_EQ(world.get<TextBoxContent>(text)->alignment, core::text::TextAlign::Left);
  EXPECT_EQ(world.get<TextBoxContent>(text)->color, date_ink);

  const core::Entity body = must_child(card, CardPart::calendar_body);
  // The icon follows the left padding: -154.7 + 5.1425 + 8.145312 / 2 = -145.484844.
  EXPECT_NEAR(transform_of(body).position.x, -145.484844f, 1e-3);
  // The icon's height is 0.6 · 14.756 = 8.8536 and its width 0.92 of that, 8.145312.
  EXPECT_NEAR(geometry_of(body).values[0], 8.145312f, 1e-3);
  EXPECT_NEAR(geometry_of(body).values[1], 8.8536f, 1e-3);
  EXPECT_EQ(world.get<core::LocalZ>(body)->value, 3);
  // The page and the rings lie one step above the body, otherwise the body could cover them.
  for (const CardPart part : {CardPart::calendar_page, CardPart::calendar_left_ring, CardPart::calendar_right_ring}) {
    EXPECT_EQ(world.get<core::LocalZ>(must_child(card, part))->value, 4) << int(part_code(part));
  }
  // y grows downwards, so the top edge is the centre less half the height; the rings are centred
  // on that edge.
  const float top = transform_of(body).position.y - 8.8536f / 2.0f;
  EXPECT_NEAR(transform_of(must_child(card, CardPart::calendar_left_ring)).position.x, -145.484844f - 0.22f * 8.145312f,
              1e-3);
  EXPECT_NEAR(transform_of(must_child(card, CardPart::calendar_right_ring)).position.y, top, 1e-3);
}

TEST_F(CardBadges, DatesThatNoLongerReadRemoveTheBadgeAndIcon) {
  TaskCard data = bare_card();
  data.start_date = "2024-03-05";
  data.end_date = "2024-04-10";
  const core::Entity card = place(data);
  pass(card);
  // The literal is split after the dash because a hex escape takes in every hex digit that
  // follows, and "10" would become part of it.
  EXPECT_EQ(text_of(must_child(card, CardPart::date_text)), "05.03\xE2\x80\x93" "10.04");
  std::vector<core::Entity> date_parts;
  // The part codes from the date's background to the right ring cover the badge, its text and the
  // whole icon, and must_child confirms that each of them exists before the dates are spoiled.
  for (const std::uint8_t code : range(CardPart::date_background, CardPart::calendar_right_ring)) {
    date_parts.push_back(must_child(card, code));
  }

  {
    // The block lets go of the mutable handle before the pass reads the card.
    auto stored = world.get_mut<TaskCard>(card);
    // Neither text has the year-month-day form: the first puts the day first, the second has a
    // letter in the month. With no date left to show, the badge goes together with its icon.
    stored->start_date = "05.03.2024";
    stored->end_date = "2024-0a-05";
  }
  pass(card);

  EXPECT_TRUE(codes(card).empty());
  // The old entities must be gone from the world, not merely cut loose from the card.
  for (const core::Entity entity : date_parts) EXPECT_FALSE(world.world.contains(entity));
}

TEST_F(CardBadges, StatusPushesTheDateBadgeRight) {
  TaskCard data = bare_card();
  data.status = "s1";
  data.status_label = "Done";
  data.start_date = "2024-03-05";
  const core::Entity card = place(data);

  pass(card);

  // The status badge's width and half a badge font of gap past the row's left end.
  const float left = -154.7f + 30.855f + 0.5f * 9.35f;
  // The left end is -154.7 + 30.855 + 4.675 = -119.17, so the badge's centre moves from -131.787
  // to about -96.257.
  EXPECT_NEAR(transform_of(must_child(card, CardPart::date_background)).position.x, left + 45.825812f / 2.0f, 1e-3);
}

TEST_F(CardBadges, InitialsInACircleAtTheRowsRightEnd) {
  TaskCard data = bare_card();
  data.assignee = "u1";
  // Blanks before, between and after the words are skipped, and the third word adds no letter.
  data.assignee_name = "  anna  maria lee ";
  data.assignee_color = "#EF4444";
  const core::Entity card = place(data);

  pass(card);

  const float size = 14.756f;  // 0.62 · 23.8 beats 0.7 · 17
  const core::Entity circle = must_child(card, CardPart::assignee_circle);
  // The circle ends 11.9 short of the card's right edge: 170 - 11.9 - 7.378 = 150.722.
  EXPECT_NEAR(transform_of(circle).position.x, 170.0f - 11.9f - size / 2.0f, 1e-3);
  // A corner radius of half the side turns the rounded square into a circle.
  EXPECT_NEAR(geometry_of(circle).values[2], size / 2.0f, 1e-3);
  EXPECT_EQ(world.get<core::Fill>(circle)->start, parse_task_card_color("#EF4444"));
  const core::Entity initials = must_child(card, CardPart::assignee_initials);
  EXPECT_EQ(text_of(initials), "AM");
  EXPECT_NEAR(world.get<TextBoxContent>(initials)->font_size, 0.42f * size, 1e-4);
  EXPECT_EQ(world.get<TextBoxContent>(initials)->color, contrast_text_color("#EF4444"));
  EXPECT_FALSE(child(card, CardPart::assignee_picture));
}

TEST_F(CardBadges, AvatarPictureReplacesTheInitialsAndGivesWayBack) {
  TaskCard data = bare_card();
  data.assignee = "u1";
  data.assignee_name = "Anna Bell";
  const core::Entity card = place(data);
  pass(card);
  const core::Entity circle = must_child(card, CardPart::assignee_circle);

  // Avatars are a resource of the world, keyed by the assignee's id and not by the name. The card
  // itself stays as it was, so the pass has to notice the picture without a change to the card.
  world.insert_resource(AssigneeAvatars{{{"u1", AssigneeAvatar{"https://pictures.test/u1.png"}}}});
  pass(card);

  // Circle and picture exclude each other, so the change despawns the circle's entity instead of
  // hiding it.
  EXPECT_FALSE(world.world.contains(circle));
  EXPECT_FALSE(child(card, CardPart::assignee_circle));
  EXPECT_FALSE(child(card, CardPart::assignee_initials));
  const core::Entity picture = must_child(card, CardPart::assignee_picture);
  {
    const auto source = world.get<image_element::ImageSource>(picture);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->url, "https://pictures.test/u1.png");
    EXPECT_NEAR(source->width, 14.756f, 1e-3);
    EXPECT_NEAR(source->height, 14.756f, 1e-3);
    EXPECT_NEAR(source->corner_radius, 14.756f / 2.0f, 1e-3);
  }
  EXPECT_EQ(world.get<core::LocalZ>(picture)->value, 4);

  // An entry with an empty URL counts as no picture, just as a missing entry does, and the
  // initials come back.
  world.resource_mut<AssigneeAvatars>()->by_assignee["u1"].picture_url = "";
  pass(card);

  EXPECT_FALSE(world.world.contains(picture));
  EXPECT_TRUE(child(card, CardPart::assignee_circle));
  EXPECT_EQ(text_of(must_child(card, CardPart::assignee_initials)), "AB");
}

TEST_F(CardBadges, AvatarOfAnotherAssigneeIsNotShown) {
  TaskCard data = bare_card();
  data.assignee = "u2";
  data.assignee_name = "Anna";
  world.insert_resource(AssigneeAvatars{{{"u1", AssigneeAvatar{"https://pictures.test/u1.png"}}}});
  const core::Entity card = place(data);

  pass(card);

  EXPECT_TRUE(child(card, CardPart::assignee_circle));
  EXPECT_FALSE(child(card, CardPart::assignee_picture));
}

// The assignee is set, but a name of blanks and tabs yields no initials, so no empty circle is
// left behind either.
TEST_F(CardBadges, BlankAssigneeNameShowsNoAssignee) {
  TaskCard data = bare_card();
  data.assignee = "u1";
  data.assignee_name = " \t ";
  const core::Entity card = place(data);

  pass(card);

  EXPECT_TRUE(codes(card).empty());
}

TEST_F(CardBadges, AtMostEightTagChips) {
  TaskCard data = bare_card();
  // The size is stored as 17 below, so the chips do not grow with the width. Eight chips of 27.2
  // with seven gaps of 3.4 take 241.4, which leaves the limit of eight as the one thing that stops
  // the ninth.
  data.width = 2000.0f;  // room for every chip
  data.title_font_size = 17.0f;
  data.tags = tags(9);
  const core::Entity card = place(data);

  pass(card);

  EXPECT_EQ(codes(card), range(CardPart::first_tag_chip, static_cast<CardPart>(tag_chip_text(7))));
  EXPECT_EQ(text_of(must_child(card, tag_chip_text(7))), "Tag7");
  const auto chip = world.get<TextBoxContent>(must_child(card, tag_chip_text(0)));
  EXPECT_NEAR(chip->font_size, 8.5f, 1e-4);  // half the title font size
  EXPECT_EQ(chip->color, contrast_text_color("#22C55E"));
}

TEST_F(CardBadges, NarrowCardShowsTheChipsThatFitButAlwaysTheFirst) {
  struct Case {
    const char* name;
    float width;
    std::vector<TaskLabel> labels;
    int expected_chips;
  } cases[] = {
      // At fs 17 the row runs from -w/2 + 15.3 to w/2 - 11.9; a chip of n characters is 4.675·n + 8.5 wide
      // (at least 1.1 · 13.702), with a gap of 3.4.
      {"two of four fit", 100.0f, tags(4), 2},
      {"one very long label", 100.0f, {TaskLabel{"t", std::string(60, 'x'), "#000000"}}, 1},
      {"a long first label leaves no room", 100.0f,
       {TaskLabel{"a", std::string(60, 'x'), "#000000"}, TaskLabel{"b", "b", "#000000"}}, 1},
  };
  // At width 100 the row runs from -34.7 to 38.1, which is 72.8. A "Tag0" chip takes 4 · 4.675 +
  // 8.5 = 27.2, so two with their gap take 57.8 and a third would need 88.4. A label of 60
  // characters needs 289 and is shown all the same, because the first chip is exempt from the
  // check.
  for (const Case& c : cases) {
    TaskCard data = bare_card();
    data.width = c.width;
    data.title_font_size = 17.0f;
    data.tags = c.labels;
    const core::Entity card = place(data);

    pass(card);

    std::vector<std::uint8_t> expected;
    for (int i = 0; i < c.expected_chips; ++i) {
      // A chip is two children, and background before text, chip by chip, is also the ascending
      // order that codes() returns.
      expected.push_back(tag_chip_background(i));
      expected.push_back(tag_chip_text(i));
    }
    EXPECT_EQ(codes(card), expected) << c.name;
  }
}

// Shrinking the tags must remove the chips past the new end and keep the first; clearing them
// removes that one too.
TEST_F(CardBadges, ChipsGoWhenTheirTagsDo) {
  TaskCard data = bare_card();
  data.tags = tags(3);
  const core::Entity card = place(data);
  pass(card);
  ASSERT_EQ(codes(card).size(), 6u);

  world.get_mut<TaskCard>(card)->tags.resize(1);
  pass(card);
  EXPECT_EQ(codes(card), (std::vector<std::uint8_t>{tag_chip_background(0), tag_chip_text(0)}));

  world.get_mut<TaskCard>(card)->tags.clear();
  pass(card);
  EXPECT_TRUE(codes(card).empty());
}

TEST_F(CardBadges, ChildrenTakeTheCardsStackingValue) {
  TaskCard data = bare_card();
  data.status = "s1";
  data.status_label = "Done";
  data.assignee = "u1";
  data.assignee_name = "Anna";
  data.tags = tags(1);
  const core::Entity card = place(data);
  ASSERT_TRUE(world.insert_component(card, core::ZIndex{7, core::ZIndex::normal_layer}));

  pass(card);

  // The children take the card's value plus a step that runs parallel to their local order: fills
  // get 7 + 0, texts 7 + 1 and the picture 7 + 2, matching local values 2, 3 and 4.
  EXPECT_EQ(world.get<core::ZIndex>(must_child(card, CardPart::status_background))->value, 7);
  EXPECT_EQ(world.get<core::ZIndex>(must_child(card, CardPart::status_text))->value, 8);
  EXPECT_EQ(world.get<core::ZIndex>(must_child(card, CardPart::assignee_circle))->value, 7);
  EXPECT_EQ(world.get<core::ZIndex>(must_child(card, CardPart::assignee_initials))->value, 8);
  EXPECT_EQ(world.get<core::ZIndex>(must_child(card, tag_chip_text(0)))->value, 8);

  world.insert_resource(AssigneeAvatars{{{"u1", AssigneeAvatar{"https://pictures.test/u1.png"}}}});
  pass(card);
  EXPECT_EQ(world.get<core::ZIndex>(must_child(card, CardPart::assignee_picture))->value, 9);
}

// A card showing every part.
TaskCard full_card() {
  TaskCard data = bare_card();
  data.status = "s1";
  data.status_label = "Done";
  data.status_color = "#22C55E";
  data.assignee = "u1";
  data.assignee_name = "Anna Bell";
  data.start_date = "2024-03-05";
  data.end_date = "2024-04-10";
  data.width = 600.0f;
  // Eight is the most chips a card shows. The assignee appears as circle and initials until a case
  // inserts an avatar for "u1".
  data.tags = tags(8);
  return data;
}

TEST_F(CardBadges, SecondPassOnAnUnchangedCardWritesNothing) {
  for (const bool with_picture : {false, true}) {
    // Swapping in an empty world keeps the second round free of the first round's cards and
    // avatars.
    core::WorldContext fresh;
    std::swap(world, fresh);
    if (with_picture) world.insert_resource(AssigneeAvatars{{{"u1", AssigneeAvatar{"https://pictures.test/u1.png"}}}});
    const core::Entity card = place(full_card());
    pass(card);
    // Both are taken after the first pass, whose own insertions would otherwise count. A pass that
    // rewrites its children without need would show up here and keep marking them as changed.
    const std::uint64_t counter = world.change_counter;
    world.changes.clear();

    pass(card);

    EXPECT_TRUE(world.changes.is_clean()) << with_picture;
    EXPECT_EQ(world.change_counter, counter) << with_picture;
  }
}

TEST_F(CardBadges, ChangedLabelRewritesOnlyThatBadgesText) {
  const core::Entity card = place(full_card());
  pass(card);
  const core::Entity text = must_child(card, CardPart::status_text);
  world.get_mut<TaskCard>(card)->status_label = "Open";  // as long as "Done": no badge moves
  // Stands in for a finished layout, so the check below can tell that the pass itself set the flag
  // again. The recorded changes are cleared after this edit and the one to the card, or they would
  // be counted too.
  world.get_mut<TextBoxContent>(text)->layout_dirty = false;
  world.changes.clear();

  pass(card);

  EXPECT_EQ(text_of(text), "Open");
  EXPECT_TRUE(world.get<TextBoxContent>(text)->layout_dirty);
  // One changed entity means that the other children of a full card, including the status
  // background, were compared and left alone.
  EXPECT_EQ(world.changes.changed.size(), 1u);
  EXPECT_TRUE(world.changes.changed.contains(text));
  EXPECT_TRUE(world.changes.changed_entities_of<TextBoxContent>().contains(text));
}

TEST_F(CardBadges, RemovedChildTakesItsDescendantsAlong) {
  TaskCard data = bare_card();
  data.status = "s1";
  data.status_label = "Done";
  const core::Entity card = place(data);
  pass(card);
  // As the text system hangs a text's runs under its box.
  const core::Entity run = world.spawn();
  ASSERT_TRUE(world.insert_component(run, core::Parent{must_child(card, CardPart::status_text)}));

  // Without a status the badge goes, and its text must take the run below it along, or the run
  // would stay in the world with a parent that no longer exists.
  world.get_mut<TaskCard>(card)->status.reset();
  pass(card);

  EXPECT_TRUE(codes(card).empty());
  EXPECT_FALSE(world.world.contains(run));
}

// The card's data is the same as at the last pass, so a pass that skipped unchanged cards without
// looking at their children would leave the gaps open.
TEST_F(CardBadges, ChildDespawnedBehindThePassIsMadeAgainOnAnUnchangedCard) {
  for (const bool map_made_before : {false, true}) {
    core::WorldContext fresh;
    std::swap(world, fresh);
    TaskCard data = bare_card();
    data.status = "s1";
    data.status_label = "Done";
    data.tags = tags(2);
    const core::Entity card = place(data);
    pass(card);
    // Made before the despawns, this map still lists both dead entities. In the second round the
    // pass gets it as it is and has to check that an entity is alive before reusing it.
    TaskCardChildren stale = TaskCardChildren::from_world(world);
    ASSERT_TRUE(world.despawn(must_child(card, CardPart::status_text)));
    ASSERT_TRUE(world.despawn(must_child(card, tag_chip_background(1))));

    if (map_made_before) {
      update_card_badges(world, stale, card);
    } else {
      pass(card);
    }

    EXPECT_EQ(text_of(must_child(card, CardPart::status_text)), "Done") << map_made_before;
    EXPECT_TRUE(child(card, tag_chip_background(1))) << map_made_before;
  }
}

// The map is built from TaskCardOwned alone, so plain entities without a TaskCard are enough here.
// Code 7 belongs to no part the renderer makes and is left out.
TEST_F(CardBadges, ChildrenMapRecordsOnlyTheRenderersCodes) {
  const core::Entity card = world.spawn();
  const core::Entity panel = world.spawn();
  const core::Entity stray = world.spawn();
  ASSERT_TRUE(world.insert_component(panel, TaskCardOwned{card, part_code(CardPart::inner_panel)}));
  ASSERT_TRUE(world.insert_component(stray, TaskCardOwned{card, 7}));

  TaskCardChildren children = TaskCardChildren::from_world(world);

  EXPECT_EQ(children.get(card, part_code(CardPart::inner_panel)), panel);
  EXPECT_FALSE(children.get(card, 7));
  EXPECT_FALSE(children.get(card, part_code(CardPart::status_text)));
  // Entries are keyed by the owning card, so asking with the child itself as the card finds
  // nothing.
  EXPECT_FALSE(children.get(panel, part_code(CardPart::inner_panel)));
  // take hands out the entry and removes it from the map, which is why the same lookup comes back
  // empty afterwards.
  EXPECT_EQ(children.take(card, part_code(CardPart::inner_panel)), panel);
  EXPECT_FALSE(children.get(card, part_code(CardPart::inner_panel)));
}

}  // namespace
}  // namespace quillmere::plugins::task_card
