// The "sticker-stack" codec: a stack's card entity and its title label from element JSON, rebuilt on update
// with the same title, removed with its visual entities and written back.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "model/sticker_stack_factory.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/sticker/sticker_plugin.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using core::text::TextBoxContent;
using nlohmann::json;

// Puts the "sticker-stack" codec through create, replace, save and remove on a test world and
// checks what each call leaves in the components. Element JSON goes in through create or update
// and comes back through saved. The card lives on one entity and its title on another, joined by
// StickerStackVisualLink, so the helpers walk from stack to link to text box. Several tests change
// the world directly between create and update, to show what the codec keeps from the live
// entities rather than from the JSON. The constant is the tolerance for results of float
// arithmetic.
constexpr float near_f32 = 1e-4f;

class StickerStackCodec : public kavelo::test::PluginCodecWorld<StickerPlugin> {
 protected:
  StickerStackCodec() : PluginCodecWorld("sticker-stack") {}

  // Follows the link and records a failure when the link or its label is absent. It must still
  // return a value, so it falls back to a default Entity and the caller's later checks fail as
  // well.
  Entity title_of(Entity stack) const {
    const auto link = world.get<StickerStackVisualLink>(stack);
    EXPECT_TRUE(link && link->title_label) << "the stack links no title";
    return link && link->title_label ? *link->title_label : Entity{};
  }

  // Returns a copy, so a box read before an update does not show what the update wrote; read it
  // again afterwards.
  TextBoxContent title_box(Entity stack) const {
    const auto box = world.get<TextBoxContent>(title_of(stack));
    EXPECT_TRUE(box) << "the title has no text box";
    return box ? *box : TextBoxContent{};
  }

  std::string title_text(Entity stack) const { return core::text::blocks_to_plain_text(title_box(stack).blocks); }

  // Hands replace the complete new component and returns its result, so that a test can assert
  // success before it reads the world.
  core::ComponentResult update(Entity stack, const json& component) { return codec().replace(world, stack, component); }
};

TEST_F(StickerStackCodec, TheTypeAloneMakesTheDefaultStackAndTitle) {
  const Entity stack = create(R"({"type": "sticker-stack"})");

  EXPECT_EQ(*world.get<core::Transform>(stack), core::Transform{});
  // The box is centred on the stack's position: half of 176 is 88 on each side.
  EXPECT_EQ(*world.get<core::BoundingBox>(stack), (core::BoundingBox{{-88.0f, -88.0f}, {88.0f, 88.0f}}));
  EXPECT_EQ(*world.get<StickerStack>(stack), (StickerStack{"#FFF7AE", 176.0f, 176.0f}));
  EXPECT_EQ(*world.get<core::ZIndex>(stack), (core::ZIndex{1, core::ZIndex::normal_layer}));
  EXPECT_EQ(world.get<core::EntityType>(stack)->name, "sticker-stack");
  EXPECT_TRUE(world.world.has<core::NoRotation>(stack));
  EXPECT_TRUE(world.world.has<core::ElementMarker>(stack));
  EXPECT_TRUE(world.world.has<StickerStackMarker>(stack));
  EXPECT_EQ(*world.get<StickerStackAnimation>(stack), StickerStackAnimation{});

  const Entity title = title_of(stack);
  EXPECT_EQ(world.get<core::Parent>(title)->entity, stack);
  const auto place = world.get<core::Transform>(title);
  // The title's own bounds start at (0, 0), so its position is its top left corner. Vertically it
  // sits on the card's top edge: -136.576 + 48.576 = -88. Horizontally it starts 0.4928 inside the
  // left edge at -88.
  EXPECT_NEAR(place->position.x, -87.5072f, near_f32);
  EXPECT_NEAR(place->position.y, -136.576f, near_f32);
  EXPECT_EQ(place->scale, (core::Vec2{1, 1}));
  const auto bounds = world.get<core::BoundingBox>(title);
  EXPECT_EQ(bounds->min, (core::Vec2{0, 0}));
  EXPECT_NEAR(bounds->max.x, 176.0f, near_f32);
  // The title height is 0.276 of the card's 176, which gives 48.576; the text box below must have
  // the same height.
  EXPECT_NEAR(bounds->max.y, 48.576f, near_f32);
  EXPECT_EQ(world.get<core::LocalZ>(title)->value, 5);
  EXPECT_TRUE(world.world.has<core::NonSelectable>(title));
  EXPECT_TRUE(world.world.has<StickerStackTitleLabel>(title));
  EXPECT_TRUE(world.world.has<core::text::TextBoxLinks>(title));

  const TextBoxContent box = title_box(stack);
  EXPECT_EQ(title_text(stack), "Sticky stack");
  EXPECT_EQ(box.font_id, "roboto");
  // The font is 0.17 of the 176 side, 29.92, just under the upper limit of 30, so the default
  // stack is not clamped.
  EXPECT_NEAR(box.font_size, 29.92f, near_f32);
  EXPECT_EQ(box.effective_font_size, box.font_size);
  EXPECT_NEAR(box.width, 176.0f, near_f32);
  ASSERT_TRUE(box.height);
  EXPECT_NEAR(*box.height, 48.576f, near_f32);
  EXPECT_EQ(box.color, (core::text::Color{0.15f, 0.16f, 0.19f, 1.0f}));
  EXPECT_EQ(box.padding, 0.0f);
  EXPECT_EQ(box.min_font_size, 12.0f);
  EXPECT_EQ(box.max_font_size, 72.0f);
  EXPECT_EQ(box.auto_fit, core::text::AutoFit::ShrinkToFit);
  EXPECT_TRUE(box.overflow_clip);
  EXPECT_TRUE(box.single_line);
  EXPECT_TRUE(box.single_line_fit);
  EXPECT_EQ(box.alignment, core::text::TextAlign::Left);
  EXPECT_EQ(box.vertical_align, core::text::VerticalAlign::Center);
  EXPECT_FALSE(box.auto_fit_wrap_width);
  // The codec only describes the text; the flag leaves the actual layout to a later pass.
  EXPECT_TRUE(box.layout_dirty);
}

TEST_F(StickerStackCodec, TheTitleFontFollowsTheSmallerSideWithin16And30) {
  struct Case {
    const char* name;
    float width;
    float height;
    float font_size;
  };
  // The unclamped size is 0.17 times the smaller side: 40 gives 6.8, 400 gives 68 and min(300,
  // 120) gives 20.4. The first two hit the limits; the third lies between them and would be 30 if
  // the width were used.
  const Case cases[] = {
      {"40 × 40 raises 6.8 to 16", 40, 40, 16.0f},
      {"400 × 400 lowers 68 to 30", 400, 400, 30.0f},
      {"a wide card takes its height", 300, 120, 20.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entity stack = create(json{{"type", "sticker-stack"}, {"width", c.width}, {"height", c.height}});
    EXPECT_NEAR(title_box(stack).font_size, c.font_size, near_f32);
  }
}

TEST_F(StickerStackCodec, AnUpdateKeepsTheTitleEntityItsTextAndItsSize) {
  // A size of 22 is neither the default nor a limit, so finding it after the update can only mean
  // that it was kept.
  const Entity stack = create(R"({"type": "sticker-stack", "text": "Идеи", "fontSize": 22})");
  const Entity title = title_of(stack);

  // The new JSON names neither text nor fontSize, which is what lets the old title's values stand.
  // The card's size and position are given and must change.
  ASSERT_TRUE(update(stack, json{{"type", "sticker-stack"}, {"x", 50}, {"y", -20}, {"width", 400}, {"height", 400}}));

  EXPECT_EQ(title_of(stack), title) << "the same label entity";
  EXPECT_EQ(title_text(stack), "Идеи");
  EXPECT_EQ(title_box(stack).font_size, 22.0f) << "not the 30 a new 400 × 400 stack would get";
  EXPECT_NEAR(title_box(stack).width, 400.0f, near_f32) << "but the box follows the card";
  EXPECT_EQ(world.get<core::Transform>(stack)->position, (core::Vec2{50, -20}));
  EXPECT_EQ(world.get<StickerStack>(stack)->width, 400.0f);
}

TEST_F(StickerStackCodec, AGivenTitleReplacesTheOldOne) {
  const Entity stack = create(R"({"type": "sticker-stack", "text": "Идеи"})");
  // The line break has to survive the way from text to blocks and back to plain text.
  ASSERT_TRUE(update(stack, json::parse(R"({"type": "sticker-stack", "text": "Спринт\nПлан"})")));
  EXPECT_EQ(title_text(stack), "Спринт\nПлан");
  const json blocks = json::parse(R"([{"type": "paragraph", "spans": [{"text": "Из блоков"}]}])");
  // Both keys are given with different contents, so the result shows which one is read.
  ASSERT_TRUE(update(stack, json{{"type", "sticker-stack"}, {"text", "не этот"}, {"blocks", blocks}}));
  EXPECT_EQ(title_text(stack), "Из блоков") << "\"blocks\" wins over \"text\"";
}

TEST_F(StickerStackCodec, AnEditedTitleKeepsItsBlocksAndItsCaretAgainstANewText) {
  const Entity stack = create(R"({"type": "sticker-stack", "text": "Черновик"})");
  {
    // The editing state is written straight into the live box, as element JSON has no part in it
    // here. The handle goes out of scope before the update runs, so none is held while the codec
    // rewrites the title.
    auto box = world.get_mut<TextBoxContent>(title_of(stack));
    box->is_editing = true;
    box->anchor = core::text::TextPosition{2, true};
    box->focus = core::text::TextPosition{6, false};
    box->typing_style = core::text::SpanStyle{};
    box->typing_style->bold = true;
  }

  // Another user recolours the stack while this one types in its title.
  ASSERT_TRUE(update(stack, json{{"type", "sticker-stack"}, {"text", "Чужой текст"}, {"color", "#FFC0CB"}}));

  // The title is read anew: the incoming text must lose to the open editor, while the colour,
  // which belongs to the card, is still taken. Caret, selection and typing style must come through
  // together, since positions are only meaningful against the blocks they were set in.
  const TextBoxContent box = title_box(stack);
  EXPECT_EQ(title_text(stack), "Черновик");
  EXPECT_TRUE(box.is_editing) << "the editor stays open";
  EXPECT_EQ(box.anchor, (core::text::TextPosition{2, true}));
  EXPECT_EQ(box.focus, (core::text::TextPosition{6, false}));
  ASSERT_TRUE(box.typing_style);
  EXPECT_TRUE(box.typing_style->bold);
  EXPECT_EQ(world.get<StickerStack>(stack)->color, "#FFC0CB");
}

TEST_F(StickerStackCodec, AnUpdateKeepsRotationAndScaleAndMovesOnlyThePosition) {
  const Entity stack = create(R"({"type": "sticker-stack"})");
  // The component JSON in this test carries only x and y, so rotation and scale are set on the
  // transform itself. An update that built a fresh Transform would reset them to 0 and (1, 1).
  world.get_mut<core::Transform>(stack)->rotation = 0.5f;
  world.get_mut<core::Transform>(stack)->scale = {2.0f, 1.5f};
  ASSERT_TRUE(update(stack, json{{"type", "sticker-stack"}, {"x", 10}, {"y", 20}}));
  const auto transform = world.get<core::Transform>(stack);
  EXPECT_EQ(transform->position, (core::Vec2{10, 20}));
  EXPECT_EQ(transform->rotation, 0.5f);
  EXPECT_EQ(transform->scale, (core::Vec2{2.0f, 1.5f}));
}

TEST_F(StickerStackCodec, ItWritesBackWhatItRead) {
  // The numbers are exactly representable as floats, so the written values can be compared with ==
  // after passing through float fields.
  const json given = json::parse(R"({"type": "sticker-stack", "x": -40.5, "y": 12, "width": 200, "height": 150,
                                     "color": "yellow", "text": "План", "fontSize": 18})");
  const Entity stack = create(given);
  const json written = saved(stack);
  EXPECT_EQ(written.at("type"), "sticker-stack");
  EXPECT_EQ(written.at("x"), -40.5);
  EXPECT_EQ(written.at("y"), 12.0);
  EXPECT_EQ(written.at("width"), 200.0);
  EXPECT_EQ(written.at("height"), 150.0);
  EXPECT_EQ(written.at("color"), "yellow") << "a colour name is no notation the stack reads; it is kept as text";
  EXPECT_EQ(written.at("fontSize"), 18.0);
  EXPECT_FALSE(written.contains("text")) << "the title's blocks stand for it";
  ASSERT_TRUE(written.contains("blocks"));

  // A second trip starts from the written form, which holds blocks instead of text. Equal output
  // shows that saving has reached a stable form and that blocks are read back without loss.
  const Entity copy = create(written);
  EXPECT_EQ(saved(copy), written);
}

TEST_F(StickerStackCodec, WithoutItsTitleTheStackWritesNoTitleAndANewOneIsMadeFromThat) {
  const Entity stack = create(R"({"type": "sticker-stack", "text": "Свой"})");
  // Only the title goes; the card keeps its own record, so its colour is still written below.
  ASSERT_TRUE(world.despawn(title_of(stack)));

  const json written = saved(stack);
  for (const char* key : {"blocks", "text", "fontSize"}) EXPECT_FALSE(written.contains(key)) << key;
  EXPECT_EQ(written.at("color"), "#FFF7AE");

  // With no title keys in the JSON, creation falls back to the default text, not to the lost
  // "Свой".
  const Entity copy = create(written);
  EXPECT_EQ(title_text(copy), "Sticky stack");
}

TEST_F(StickerStackCodec, ALostLinkFindsTheTitleParentedToTheStack) {
  const Entity stack = create(R"({"type": "sticker-stack", "text": "Найдусь"})");
  const Entity title = title_of(stack);
  (void)world.remove_component<StickerStackVisualLink>(stack);
  // With the link gone, the Parent component is the remaining path to the title. Since title_of
  // reads the link, the next check also proves that the update restored it; a codec that simply
  // made a new label would return another entity.
  ASSERT_TRUE(update(stack, json{{"type", "sticker-stack"}}));
  EXPECT_EQ(title_of(stack), title);
  EXPECT_EQ(title_text(stack), "Найдусь");
}

TEST_F(StickerStackCodec, RemoveDespawnsTheVisualEntitiesWithTheirChildren) {
  const Entity stack = create(R"({"type": "sticker-stack"})");
  const Entity title = title_of(stack);
  // The sheet is not parented to the stack, so it can be found only through the link's part3 slot.
  // The two children are not in the link and must be found through their Parent.
  const Entity sheet = world.spawn();
  const Entity sheet_child = world.spawn();
  (void)world.insert_component(sheet_child, core::Parent{sheet});
  const Entity title_child = world.spawn();
  (void)world.insert_component(title_child, core::Parent{title});
  world.get_mut<StickerStackVisualLink>(stack)->part3 = sheet;

  ASSERT_TRUE(codec().remove(world, stack));

  for (const Entity gone : {title, sheet, sheet_child, title_child}) EXPECT_FALSE(world.world.contains(gone));
  // Remove strips the stack's components but leaves the entity itself alive, so its owner may
  // still despawn or refill it.
  EXPECT_TRUE(world.world.contains(stack));
  EXPECT_FALSE(world.world.has<StickerStackMarker>(stack));
  EXPECT_FALSE(world.world.has<StickerStack>(stack));
  EXPECT_FALSE(world.world.has<core::Transform>(stack));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(stack));
  EXPECT_TRUE(world.world.has<core::EntityType>(stack)) << "the kind stays";
  // Without its record the stack saves as JSON null, not as an element with defaults.
  EXPECT_EQ(saved(stack), nullptr);
  EXPECT_TRUE(codec().remove(world, stack)) << "removing again is no failure";
}

TEST_F(StickerStackCodec, CreatingOnAGoneEntityFailsAtTheTransform) {
  // An entity is spawned and despawned to get a handle that was once valid but no longer names a
  // live entity.
  const Entity gone = world.spawn();
  ASSERT_TRUE(world.despawn(gone));
  const auto created = codec().create(world, gone, json{{"type", "sticker-stack"}});
  ASSERT_FALSE(created);
  EXPECT_TRUE(created.error().text.starts_with("Failed to insert transform: ")) << created.error().text;
  EXPECT_GT(created.error().text.size(), std::string("Failed to insert transform: ").size())
      << "the store's error follows";
}

TEST_F(StickerStackCodec, UnreadableValuesTakeTheirDefaults) {
  // Each bad value falls back alone and creation still succeeds: the string x becomes 0, the null
  // width 176 and the numeric colour the default text. The height 1e39 is a valid JSON number but
  // exceeds the float range of about 3.4e38, so it too becomes 176.
  const Entity stack =
      create(json::parse(R"({"type": "sticker-stack", "x": "1", "width": null, "height": 1e39, "color": 7})"));
  EXPECT_EQ(*world.get<StickerStack>(stack), (StickerStack{"#FFF7AE", 176.0f, 176.0f}));
  EXPECT_EQ(world.get<core::Transform>(stack)->position, (core::Vec2{0, 0}));
}

TEST_F(StickerStackCodec, TheKindNamesItsOneComponent) {
  EXPECT_EQ(registry.key_for_kind("sticker-stack"), "sticker-stack");
  EXPECT_EQ(codec().element_kind(), "sticker-stack");
  const auto keys = codec().kind_component_types();
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 1u);
  EXPECT_EQ((*keys)[0], "sticker-stack");
  EXPECT_TRUE(codec().records_contents_edits());
  json moved = json{{"type", "sticker-stack"}, {"x", 1.0}, {"y", 2.0}};
  // The offset is applied to the JSON in place, with no entity involved: 1 + 10 = 11 and 2 - 5 =
  // -3.
  codec().offset_position(moved, 10.0f, -5.0f);
  EXPECT_EQ(moved.at("x"), 11.0);
  EXPECT_EQ(moved.at("y"), -3.0);
}

}  // namespace
}  // namespace quillmere::plugins::sticker
