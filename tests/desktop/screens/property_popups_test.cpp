/*
 * Checks the table that turns a popup id into a card, without a toolbar around it. build() makes
 * the context for a selection, asks build_property_popup() for the card and hands over its
 * ownership. The tests then look at whether there is a card, what it is called and which texts it
 * shows. A null card is a valid answer, for an unknown id or a selection of another kind.
 */
#include "kavelo/desktop/screens/property_popups.hpp"

#include <QLabel>

#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"

namespace kavelo::desktop {
namespace {

// The ui object is left empty, so a builder has to manage without any stored values for the
// element.
app::SelectionItem selected(std::string kind, std::uint64_t id = 7) {
  app::SelectionItem it;
  it.id = id;
  it.entity_type = std::move(kind);
  it.ui = nlohmann::json::object();
  return it;
}

// Builds popup `id` over the items; the card, when there is one, is owned by the returned pointer.
struct Built {
  std::unique_ptr<QWidget> card;
};
Built build(std::string_view id, std::vector<app::SelectionItem> items) {
  // The recorder is static because the card outlives this call and its controls may still hold the
  // dispatch.
  static test::RecordingDispatch recorder;
  const app::AppState state;
  const app::PropertyToolbarInputs inputs;
  const PopupContext context{state, inputs, items};
  // The null parent leaves the card without a Qt owner, so the unique_ptr can delete it.
  BuiltPopup popup = build_property_popup(id, context, recorder.dispatch(), nullptr);
  return {std::unique_ptr<QWidget>(popup.content)};
}

// Every popup the toolbar opens has a builder in the table; a missing registration shows as no card.
TEST(PropertyPopupTable, EveryPopupIdIsBuilt) {
  struct Case {
    std::string_view id;
    std::string_view kind;
  };
  // Each id is paired with a kind of element that its popup serves. The list is kept by hand, so a
  // new popup id is covered only once it is added here.
  const Case cases[] = {{"font", "text"},          {"text-deco", "text"},    {"text-halign", "text"},
                        {"text-valign", "text"},   {"text-rotation", "text"}, {"text-lh", "text"},
                        {"text-color", "text"},    {"text-bg", "text"},      {"text-fill", "text"},
                        {"stroke", "shape"},       {"fill", "shape"},        {"title-color", "frame"},
                        {"title-fill", "frame"},   {"line-arrow", "line"},   {"line-style", "line"},
                        {"line-color", "line"},    {"pen", "pen"},           {"highlighter", "highlighter"},
                        {"freedraw", "freedraw"},  {"mm-shape", "mindmap-node"}, {"mm-color", "mindmap-node"},
                        {"tc-color", "task-card"}, {"tc-status", "task-card"}, {"tc-date", "task-card"},
                        {"tc-assignee", "task-card"}, {"tc-tags", "task-card"}, {"layout-sort", "layout"},
                        {"layout-dir", "layout"},  {"align", "shape"}};
  for (const Case& c : cases) {
    const Built built = build(c.id, {selected(std::string(c.kind))});
    ASSERT_NE(built.card, nullptr) << c.id;
    EXPECT_EQ(built.card->objectName(), QStringLiteral("popup-") + qt_text(c.id)) << c.id;
  }
}

TEST(PropertyPopupTable, UnknownIdsAndOtherToolsGetNoCard) {
  EXPECT_EQ(build("no-such-popup", {selected("text")}).card, nullptr);
  // These ids exist, but the selection belongs to another tool; the pen and the highlighter do not
  // share a popup either.
  EXPECT_EQ(build("line-arrow", {selected("pen")}).card, nullptr);
  EXPECT_EQ(build("highlighter", {selected("pen")}).card, nullptr);
}

TEST(PropertyPopupTable, TheFrameTitlesTheDrawingPopupsByTheirTool) {
  // One string serves as both the popup id and the kind of the selected element, since they are
  // the same for these three tools.
  for (const auto& [tool, title] : {std::pair{"pen", "Перо"}, std::pair{"highlighter", "Маркер"},
                                    std::pair{"freedraw", "Кисть"}}) {
    const Built built = build(tool, {selected(tool)});
    ASSERT_NE(built.card, nullptr) << tool;
    EXPECT_TRUE(test::shown_texts(built.card.get()).contains(test::u(title))) << tool;
  }
}

}  // namespace
}  // namespace kavelo::desktop
