/*
 * Builds the status and tag popups from a hand-made panel state and checks both what they show and
 * what a press on them sends. Each test fills `state`, calls `build`, reads the shown texts or
 * finds widgets by object name, then presses one and looks at the recorded message. Nothing here
 * acts on those messages: a press leaves `state` as it was, so a test that wants the next stage
 * writes the new state itself and builds again.
 */
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/desktop/screens/property_popups.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"

// The task card's status and tag popups as the property toolbar builds them, over one selected card.
namespace kavelo::desktop {
namespace {

using test::shown_child;
using test::shown_children;
using test::shown_texts;
using test::u;

// Owns all that a popup is built from, so a test can change `state` between two builds. gtest
// makes a new fixture for every test, which keeps one test's labels and messages out of the next.
class TaskCardPopupTest : public ::testing::Test {
 protected:
  // Builds the popup over a task card whose ui properties are `card`.
  QWidget* build(std::string_view id, nlohmann::json card = nlohmann::json::object()) {
    app::SelectionItem item;
    item.id = 7;
    item.entity_type = "task-card";
    item.ui = std::move(card);
    // The list is replaced, not added to, so a second build again has exactly one card selected.
    items = {item};
    const PopupContext context{state, inputs, items};
    // The new popup is built before reset deletes the old one. Widget pointers found in an earlier
    // popup are dead from here on, while string lists read from it are copies and stay usable.
    popup.reset(build_property_popup(id, context, recorder.dispatch(), nullptr).content);
    // Shown and laid out, so that presses land on the buttons' own rectangles.
    popup->show();
    test::settle();
    return popup.get();
  }
  // Gives nullptr when the popup has no line edit of that object name. It needs a build first,
  // since `popup` starts out empty.
  QLineEdit* field(const char* name) const { return popup->findChild<QLineEdit*>(QString::fromLatin1(name)); }
  // The message the last press sent.
  const app::Message& last() const { return recorder.at(recorder.size() - 1); }

  app::AppState state;
  app::PropertyToolbarInputs inputs;
  std::vector<app::SelectionItem> items;
  test::RecordingDispatch recorder;
  std::unique_ptr<QWidget> popup;
};

TEST_F(TaskCardPopupTest, AnEmptyStatusListWaitsAndOffersTheAddRowOnlyWithAProject) {
  const QStringList without_project = shown_texts(build("tc-status"));
  EXPECT_TRUE(without_project.contains(u("Загрузка…")));
  EXPECT_TRUE(without_project.contains(u("Без статуса")));
  EXPECT_FALSE(without_project.contains(u("+ Добавить статус"))) << "nowhere to add one";

  // Only the project id changes between the two builds, so the add row must come from it.
  state.panel.task_project_id = "p1";
  const QStringList with_project = shown_texts(build("tc-status"));
  EXPECT_TRUE(with_project.contains(u("Загрузка…")));
  EXPECT_TRUE(with_project.contains(u("Без статуса")));
  EXPECT_TRUE(with_project.contains(u("+ Добавить статус")));
  QTest::mouseClick(shown_child(popup.get(), QStringLiteral("option-add")), Qt::LeftButton);
  const auto* started = app::get_if<app::msg::TaskLabelAddStarted>(&last());
  ASSERT_NE(started, nullptr);
  // The message only asks for the add row's edit mode. The popup shows that mode once
  // `adding_label_kind` holds the kind, as the edit-mode test sets it.
  EXPECT_EQ(started->kind, "status");
}

TEST_F(TaskCardPopupTest, AnEmptyTagListSaysSo) {
  state.panel.task_project_id = "p1";
  const QStringList texts = shown_texts(build("tc-tags"));
  EXPECT_TRUE(texts.contains(u("Нет тегов")));
  EXPECT_TRUE(texts.contains(u("+ Добавить тег")));
  // An empty tag list is shown as a finished answer, where an empty status list still reads as
  // loading.
  EXPECT_FALSE(texts.contains(u("Загрузка…")));
}

TEST_F(TaskCardPopupTest, TheAddRowInEditModeHasItsFieldSwatchesAndButtons) {
  state.panel.task_project_id = "p1";
  // This kind turns the add row into a form, and the text below is what the form's field starts
  // with.
  state.panel.adding_label_kind = "status";
  state.panel.new_label_name_text = "Ревью";
  const QStringList texts = shown_texts(build("tc-status"));
  EXPECT_TRUE(texts.contains(u("Добавить")));
  EXPECT_TRUE(texts.contains(u("Отмена")));
  EXPECT_FALSE(texts.contains(u("+ Добавить статус")));
  QLineEdit* name = field("new-label-input");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->placeholderText(), u("Название статуса"));
  EXPECT_EQ(name->text(), u("Ревью"));
  // A swatch has its colour as its object name, so a colour can be looked up like any other
  // widget.
  EXPECT_EQ(shown_child(popup.get(), QStringLiteral("label-swatches"))->findChildren<QWidget*>(QStringLiteral("#94A3B8")).size(), 1);

  QTest::mouseClick(shown_child(popup.get(), QStringLiteral("option-create")), Qt::LeftButton);
  const auto* create = app::get_if<app::msg::TaskLabelAddSubmitted>(&last());
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->kind, "status");
  // The create press was only recorded, so the form is still open and its cancel button can be
  // pressed in the same popup.
  QTest::mouseClick(shown_child(popup.get(), QStringLiteral("option-cancel")), Qt::LeftButton);
  EXPECT_NE(app::get_if<app::msg::TaskLabelAddCancelled>(&last()), nullptr);

  state.panel.adding_label_kind = "tag";
  build("tc-tags");
  ASSERT_NE(field("new-label-input"), nullptr);
  EXPECT_EQ(field("new-label-input")->placeholderText(), u("Название тега"));
}

TEST_F(TaskCardPopupTest, AChosenStatusIsHighlightedWithoutACheckAChosenTagHasOne) {
  state.panel.task_statuses = {app::TaskLabel{"s1", "Сделать", "#94A3B8"}, app::TaskLabel{"s2", "Готово", "#22C55E"}};
  state.panel.task_tags = {app::TaskLabel{"t1", "Дизайн", "#A855F7"}, app::TaskLabel{"t2", "Бэкенд", "#14B8A6"}};
  // The card holds only the id of its status; the title "Готово" has to come from `task_statuses`.
  const QStringList status_texts = shown_texts(build("tc-status", {{"status", "s2"}}));
  EXPECT_TRUE(status_texts.contains(u("Готово")));
  EXPECT_FALSE(status_texts.contains(u("Загрузка…")));
  EXPECT_FALSE(status_texts.contains(u("✓")));
  const QList<QWidget*> rows = shown_children(popup.get(), QStringLiteral("option-choose"));
  // The row for no status has an object name of its own, so two statuses give two rows here, in
  // list order: s1 is rows[0] and s2 is rows[1].
  ASSERT_EQ(rows.size(), 2);
  EXPECT_FALSE(rows[0]->property("kavelo_selected").toBool());
  EXPECT_TRUE(rows[1]->property("kavelo_selected").toBool());
  EXPECT_FALSE(shown_child(popup.get(), QStringLiteral("no-status"))->property("kavelo_selected").toBool());
  // The row pressed is the one already chosen: it sends its own id again.
  QTest::mouseClick(rows[1], Qt::LeftButton);
  const auto* picked = app::get_if<app::msg::TaskCardStatusPicked>(&last());
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->status_id, "s2");

  // Unlike the status, a card's tags are objects with id, label and colour. json::array keeps the
  // single tag inside a list.
  const QStringList tag_texts =
      shown_texts(build("tc-tags", {{"tags", nlohmann::json::array({{{"id", "t2"}, {"label", "Бэкенд"}, {"color", "#14B8A6"}}})}}));
  EXPECT_EQ(tag_texts.count(u("✓")), 1);
  const QList<QWidget*> tag_rows = shown_children(popup.get(), QStringLiteral("option-choose"));
  ASSERT_EQ(tag_rows.size(), 2);
  EXPECT_TRUE(shown_texts(tag_rows[1]).contains(u("✓")));
  QTest::mouseClick(tag_rows[0], Qt::LeftButton);
  const auto* toggled = app::get_if<app::msg::TaskCardTagToggled>(&last());
  ASSERT_NE(toggled, nullptr);
  EXPECT_EQ(toggled->tag_id, "t1");
}

TEST_F(TaskCardPopupTest, TheOpenMenuOfARowRenamesRecoloursAndDeletes) {
  state.panel.task_project_id = "p1";
  state.panel.task_tags = {app::TaskLabel{"t1", "Дизайн", "#A855F7"}, app::TaskLabel{"t2", "Бэкенд", "#14B8A6"}};
  build("tc-tags");
  EXPECT_EQ(shown_child(popup.get(), QStringLiteral("label-menu")), nullptr);
  const QList<QWidget*> dots = shown_children(popup.get(), QStringLiteral("option-menu"));
  ASSERT_EQ(dots.size(), 2);
  QTest::mouseClick(dots[1], Qt::LeftButton);
  const auto* toggled = app::get_if<app::msg::TaskLabelMenuToggled>(&last());
  ASSERT_NE(toggled, nullptr);
  // The key is the kind, a colon and the id. The menu is drawn once `open_label_menu` holds such a
  // key, which is why the next build sets it by hand.
  EXPECT_EQ(toggled->key, "tag:t2");

  state.panel.open_label_menu = "tag:t2";
  state.panel.label_name_text = "Бэкенд";
  const QStringList texts = shown_texts(build("tc-tags"));
  EXPECT_TRUE(texts.contains(u("Удалить")));
  EXPECT_EQ(shown_children(popup.get(), QStringLiteral("label-menu")).size(), 1) << "only the open row's menu";
  QLineEdit* name = field("label-name-input");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->placeholderText(), u("Название"));
  EXPECT_EQ(name->text(), u("Бэкенд"));
  // The menu's swatches mark the option's own colour.
  QWidget* own = shown_child(shown_child(popup.get(), QStringLiteral("label-menu")), QStringLiteral("#14B8A6"));
  ASSERT_NE(own, nullptr);
  // The swatch of the current colour can be pressed too, and sends that same colour.
  QTest::mouseClick(own, Qt::LeftButton);
  const auto* recoloured = app::get_if<app::msg::TaskLabelRecolored>(&last());
  ASSERT_NE(recoloured, nullptr);
  EXPECT_EQ(recoloured->color, "#14B8A6");
  QTest::mouseClick(shown_child(popup.get(), QStringLiteral("label-delete")), Qt::LeftButton);
  EXPECT_NE(app::get_if<app::msg::TaskLabelDeleted>(&last()), nullptr);
}

}  // namespace
}  // namespace kavelo::desktop
