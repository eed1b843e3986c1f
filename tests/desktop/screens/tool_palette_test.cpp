/*
 * Checks that the tool palette is built from a list of entries, so that an added element kind gets
 * a button without a change to the palette. One test adds a toy kind to the built-in rules and
 * follows its entry to a button, its place, its active mark and its message; the other makes the
 * palette without those rules and finds no such button.
 */
#include "kavelo/desktop/screens/tool_palette.hpp"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/tool_palette_rules.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"

namespace kavelo::desktop {
namespace {

constexpr std::string_view toy_icon = "<svg viewBox=\"0 0 24 24\"><circle cx=\"12\" cy=\"12\" r=\"9\"/></svg>";

// The built-in kinds and a toy kind whose rules place its palette entry between the table's and the icons'.
app::ElementRules rules_with_a_toy_entry() {
  std::vector<app::ElementKindRules> kinds = app::builtin_kind_rules();
  app::ElementKindRules toy;
  toy.kind = "toy-dial";
  // The order value alone decides the place: this entry is pushed last, yet 65 puts it between the
  // table and the svg button.
  toy.palette = app::PaletteEntry{.tool = "toy-dial-tool", .tooltip = "Циферблат", .icon = toy_icon, .order = 65};
  kinds.push_back(std::move(toy));
  return app::ElementRules(std::move(kinds));
}

TEST(ToolPaletteEntries, TheToyKindsButtonStandsAtItsPlaceAndChoosesItsTool) {
  test::RecordingDispatch recorder;
  QWidget window;
  const app::ElementRules rules = rules_with_a_toy_entry();
  auto* palette = new ToolPalette(recorder.dispatch(), app::palette_entries(rules), &window);
  window.show();
  test::settle();

  ASSERT_EQ(palette->buttons().size(), 15U);
  StyledButton* toy = palette->button_of("toy-dial-tool");
  ASSERT_NE(toy, nullptr);
  // Index 7 means seven buttons stand before it.
  EXPECT_EQ(toy, palette->buttons()[7]);
  EXPECT_EQ(toy->size(), QSize(38, 38));
  // Buttons are 38 high and step by 40, which leaves a gap of 2 between neighbours.
  EXPECT_EQ(toy->y(), palette->button_of("table")->y() + 40);
  EXPECT_EQ(palette->button_of("svg")->y(), toy->y() + 40);

  palette->show_tool("toy-dial-tool");
  EXPECT_TRUE(toy->property("kavelo_active").toBool());
  EXPECT_FALSE(palette->button_of("select")->property("kavelo_active").toBool());
  QTest::mouseClick(toy, Qt::LeftButton);
  // Exactly one message, from the click: show_tool above marks the button and sends nothing.
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_EQ(app::get<app::msg::ToolSelected>(recorder.at(0)).tool, "toy-dial-tool");
}

TEST(ToolPaletteEntries, TheBuiltInPaletteHasNoToyButton) {
  test::RecordingDispatch recorder;
  ToolPalette palette(recorder.dispatch());
  EXPECT_EQ(palette.buttons().size(), 14U);
  EXPECT_EQ(palette.button_of("toy-dial-tool"), nullptr);
}

}  // namespace
}  // namespace kavelo::desktop
