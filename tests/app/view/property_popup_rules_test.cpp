/*
 * Checks the rules behind the property toolbar's popups: their spacing, titles and option lists,
 * when a popup is offered, and the message a choice in a label list produces. Most rules are
 * lookups by popup id and are tested as tables, including ids no rule knows. The last group covers
 * the structure key, a string computed from the application state, the toolbar inputs and the
 * selected items. Those tests keep one key, change a single value and compare, so each step builds
 * on the state the previous one left.
 */
#include "kavelo/app/view/property_popup_rules.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/state/app_state.hpp"

namespace kavelo::app {
namespace {

// Items share id 7 unless told otherwise, so a test with several items must pass distinct ids.
SelectionItem popup_item(std::string kind, nlohmann::json ui = nlohmann::json::object(), std::uint64_t id = 7) {
  SelectionItem it;
  it.id = id;
  it.entity_type = std::move(kind);
  it.ui = std::move(ui);
  return it;
}

TEST(PropertyPopupFrame, ListsSitTighterThanControls) {
  struct Case {
    std::string_view id;
    PopupFrame frame;
  };
  // The last row shows the fallback: an unknown id gets the same {10, 8} as the stroke popup
  // rather than an error.
  const Case cases[] = {{"font", {6, 8}},        {"layout-sort", {6, 8}}, {"layout-dir", {6, 8}},
                        {"tc-status", {6, 2}},   {"tc-tags", {6, 2}},     {"tc-assignee", {6, 2}},
                        {"mm-shape", {10, 4}},   {"align", {10, 4}},      {"stroke", {10, 8}},
                        {"text-deco", {10, 8}},  {"pen", {10, 8}},        {"no-such-popup", {10, 8}}};
  for (const Case& c : cases) EXPECT_EQ(popup_frame(c.id), c.frame) << c.id;
}

TEST(PropertyPopupOffered, LinePopupsNeedALineAndDrawingPopupsTheirOwnTool) {
  struct Case {
    std::string_view id;
    std::string_view tool;
    bool offered;
  };
  // The second column is the active tool, empty when there is none. Popups without a tool of their
  // own are offered whatever it is: align passes with the line tool, and even an unknown id
  // passes.
  const Case cases[] = {{"line-arrow", "line", true},   {"line-arrow", "pen", false},
                        {"line-style", "", false},      {"line-color", "line", true},
                        {"pen", "pen", true},           {"pen", "highlighter", false},
                        {"highlighter", "highlighter", true}, {"freedraw", "freedraw", true},
                        {"freedraw", "", false},        {"stroke", "", true},
                        {"align", "line", true},        {"no-such-popup", "", true}};
  for (const Case& c : cases) EXPECT_EQ(popup_offered(c.id, c.tool), c.offered) << c.id << " with " << c.tool;
}

TEST(PropertyPopupTitle, EachDrawingToolNamesItself) {
  EXPECT_EQ(popup_title("pen"), "Перо");
  EXPECT_EQ(popup_title("highlighter"), "Маркер");
  EXPECT_EQ(popup_title("freedraw"), "Кисть");
  EXPECT_EQ(popup_title("stroke"), "Обводка");
  EXPECT_EQ(popup_title("title-fill"), "Заливка заголовка");
  EXPECT_EQ(popup_title("mm-shape"), "Форма узла");
  // Nullopt means the popup has no heading, which is different from an empty one.
  EXPECT_EQ(popup_title("align"), std::nullopt);
  EXPECT_EQ(popup_title("font"), std::nullopt);
}

TEST(DrawingPopupRule, HighlighterIsWiderAndTranslucentBrushHasNoWidth) {
  const DrawingPopupRule pen = drawing_popup_rule("pen");
  EXPECT_EQ(pen.thickness, (SliderRange{1, 20}));
  EXPECT_FALSE(pen.opacity);
  // Comparing the data pointers proves that the rule refers to the shared palette table itself; a
  // copy with equal colours would fail here.
  EXPECT_EQ(pen.palette.data(), std::data(kPenPalette));

  const DrawingPopupRule highlighter = drawing_popup_rule("highlighter");
  EXPECT_EQ(highlighter.thickness, (SliderRange{4, 40}));
  EXPECT_TRUE(highlighter.opacity);
  EXPECT_EQ(highlighter.palette.data(), std::data(kHighlighterPalette));

  const DrawingPopupRule brush = drawing_popup_rule("freedraw");
  // Nullopt says there is no thickness slider at all, so a caller has to test for it before
  // reading a range.
  EXPECT_EQ(brush.thickness, std::nullopt);
  EXPECT_FALSE(brush.opacity);
  EXPECT_EQ(brush.palette.size(), std::size(kPenPalette));
}

TEST(LineArrowPopup, HeadStylesNeedAHead) {
  EXPECT_FALSE(offers_arrow_styles("none"));
  for (const std::string_view end : {"start", "end", "both"}) EXPECT_TRUE(offers_arrow_styles(end)) << end;
}

TEST(AlignPopup, DistributeNeedsThreeItems) {
  EXPECT_FALSE(offers_distribute(0));
  EXPECT_FALSE(offers_distribute(2));
  EXPECT_TRUE(offers_distribute(3));
  EXPECT_TRUE(offers_distribute(12));
}

TEST(MindmapShapePopup, OffersTheFourShapesInOrder) {
  std::vector<std::string_view> values;
  for (const LabelledOption& o : mindmap_shape_options()) values.push_back(o.value);
  EXPECT_EQ(values, (std::vector<std::string_view>{"rounded", "rect", "square", "none"}));
  // The label is checked on the last option because the order was just fixed: back() is the value
  // "none".
  EXPECT_EQ(mindmap_shape_options().back().label, "Без рамки");
}

TEST(LayoutSortPopup, MarksTheCurrentKey) {
  const SortKeyOption name{"name", "Имя"};
  EXPECT_EQ(sort_key_entry_label(name, "name"), "● Имя");
  EXPECT_EQ(sort_key_entry_label(name, "manual"), "Имя");
}

TEST(TaskLabelPopup, StatusReplacesTagToggles) {
  // task_label_choice returns a callable, and the second pair of parentheses runs it to make the
  // message. The pointer from get_if is null for any other message type, so the assertion must
  // come before the dereference.
  Message status = task_label_choice("status", "s1")();
  ASSERT_NE(get_if<msg::TaskCardStatusPicked>(&status), nullptr);
  EXPECT_EQ(get_if<msg::TaskCardStatusPicked>(&status)->status_id, "s1");
  Message tag = task_label_choice("tag", "t1")();
  ASSERT_NE(get_if<msg::TaskCardTagToggled>(&tag), nullptr);
  EXPECT_EQ(get_if<msg::TaskCardTagToggled>(&tag)->tag_id, "t1");
  EXPECT_EQ(task_label_menu_key("tag", "t1"), "tag:t1");

  EXPECT_EQ(task_label_list_rule("tag").add_text, "+ Добавить тег");
  EXPECT_EQ(task_label_list_rule("tag").empty_hint, "Нет тегов");
  EXPECT_EQ(task_label_list_rule("status").name_placeholder, "Название статуса");
  // The second argument tells whether the lists have arrived. Until then an empty status list
  // reads as loading, while the tag hint is the same in both cases.
  EXPECT_EQ(task_label_list_rule("status").empty_hint, "Загрузка…");
  EXPECT_EQ(task_label_list_rule("status", true).empty_hint, "Нет статусов") << "the lists came back empty";
  EXPECT_EQ(task_label_list_rule("tag", true).empty_hint, "Нет тегов");
}

// The structure key changes exactly when the popup's widgets would differ.
struct StructureFixture {
  AppState state;
  PropertyToolbarInputs inputs;
  std::vector<SelectionItem> items;
  // The key is computed afresh from the current members on each call, so a test can change the
  // fixture in place and ask again.
  std::string key(std::string_view id) const { return popup_structure(id, state, inputs, items); }
};

TEST(PopupStructure, FollowsTheTogglesButNotTheColours) {
  StructureFixture f;
  f.items = {popup_item("text", {{"text", {{"bold", false}, {"color", "#000000"}}}})};
  // The result is a snapshot. The colour change below must leave it equal, since the same widgets
  // can show another colour, while turning bold on must not.
  const std::string before = f.key("text-deco");
  f.items[0].ui = nlohmann::json{{"text", {{"bold", false}, {"color", "#E53935"}}}};
  EXPECT_EQ(f.key("text-deco"), before);
  f.items[0].ui = nlohmann::json{{"text", {{"bold", true}, {"color", "#E53935"}}}};
  EXPECT_NE(f.key("text-deco"), before);
}

TEST(PopupStructure, NamesThePopupAndTheSelectedItems) {
  StructureFixture f;
  f.items = {popup_item("shape", {}, 1)};
  const std::string one = f.key("fill");
  EXPECT_NE(f.key("stroke"), one);
  // The first item stays as it was, so the new key can come only from the second one joining the
  // selection.
  f.items.push_back(popup_item("shape", {}, 2));
  EXPECT_NE(f.key("fill"), one);
}

TEST(PopupStructure, AssigneeListFollowsArrivingPictures) {
  StructureFixture f;
  f.items = {popup_item("task-card")};
  f.state.panel.assignee_candidates = {AssigneeCandidate{"u1", "Ира", "#22C55E", std::string("https://a/u1.png")}};
  const std::string waiting = f.key("tc-assignee");
  // The map is keyed by the candidate's picture address. A default-constructed picture is enough,
  // because its arrival changes the key whatever its pixels are.
  f.state.board.avatar_images["https://a/u1.png"] = std::make_shared<const RgbaPicture>();
  EXPECT_NE(f.key("tc-assignee"), waiting);
}

TEST(PopupStructure, LabelListFollowsTheOpenMenuAndTheAddForm) {
  StructureFixture f;
  f.items = {popup_item("task-card", {{"status", "s1"}})};
  f.state.panel.task_statuses = {TaskLabel{"s1", "Готово", "#22C55E"}};
  const std::string closed = f.key("tc-status");
  // The value has the form kind, colon, id, the same as task_label_menu_key returns for a tag.
  f.state.panel.open_label_menu = "status:s1";
  const std::string menu = f.key("tc-status");
  EXPECT_NE(menu, closed);
  f.state.panel.adding_label_kind = "status";
  const std::string adding = f.key("tc-status");
  EXPECT_NE(adding, menu);
  f.state.panel.new_label_color = "#EF4444";
  const std::string red = f.key("tc-status");
  EXPECT_NE(red, adding) << "the swatches mark the picked colour";
  f.state.panel.new_label_name_text = "Ревью";
  EXPECT_EQ(f.key("tc-status"), red) << "typing keeps the field, and its focus";
  // The tags list does not hold the statuses.
  f.state.panel.task_statuses.push_back(TaskLabel{"s2", "В работе", "#F59E0B"});
  // This key is taken while two statuses exist and compared after one is removed, so equality
  // shows that the tag popup ignores the status list.
  const std::string tags = f.key("tc-tags");
  f.state.panel.task_statuses.pop_back();
  EXPECT_EQ(f.key("tc-tags"), tags);
  // The add row appears once the board's project is known.
  f.state.panel.task_project_id = "p1";
  EXPECT_NE(f.key("tc-tags"), tags);
}

}  // namespace
}  // namespace kavelo::app
