/*
 * Drives the property toolbar, its popups, the link editor and the colour controls from hand-made
 * selections. item() and board_state() build the state, toolbar_ready() the inputs, and
 * Fixture::show() passes both to the toolbar and lets it settle. Tests then read entries, widgets
 * and geometry, or click and look at the last recorded message. No update runs behind the
 * recorder, so a click changes the state only when the test writes the change itself. The colour
 * panel, the picker canvases and the label swatches are also tested on their own.
 */
#include "kavelo/desktop/screens/property_toolbar.hpp"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/grab.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/desktop/controls/labelled_slider.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/screens/colour_picker.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"

namespace kavelo::desktop {
namespace {

using test::shown_texts;
using test::u;

// The values in `ui` are nested under the name of their section, as in {"text": {"fontSize": 6}}.
// The id matters when a test has to tell elements apart, so those tests pass their own.
app::SelectionItem item(std::string kind, nlohmann::json ui = nlohmann::json::object(), std::uint64_t id = 7) {
  app::SelectionItem it;
  it.id = id;
  it.entity_type = std::move(kind);
  it.ui = std::move(ui);
  return it;
}

// Without a menu no popup is open; otherwise `menu` is the popup's id. The second of the bounds,
// 300, is the top edge that the placement test counts from.
app::AppState board_state(std::vector<app::SelectionItem> selection, std::optional<std::string> menu = std::nullopt) {
  app::AppState state;
  state.session.tabs.push_back(app::OpenTab{std::string("b1"), "Доска"});
  state.session.active_tab = 1;
  state.panel.selection = std::move(selection);
  state.panel.selection_bounds = {300, 300, 500, 400};
  state.panel.open_menu = std::move(menu);
  return state;
}

// The viewport has the same size as the layer in Fixture. A test that resizes one has to change
// the other too, or the cards are placed for a different area.
app::PropertyToolbarInputs toolbar_ready() {
  app::PropertyToolbarInputs inputs;
  inputs.board_ready = true;
  inputs.viewport_width = 1000;
  inputs.viewport_height = 700;
  return inputs;
}

// A toolbar layer over a 1000 × 700 area.
struct Fixture {
  // The recorder comes first so that it outlives the window. The toolbar is a plain pointer
  // because the window is its parent and deletes it.
  test::RecordingDispatch recorder;
  QWidget window;
  PropertyToolbar* toolbar;
  Fixture() : toolbar(new PropertyToolbar(recorder.dispatch(), &window)) {
    window.resize(1000, 700);
    toolbar->setGeometry(0, 0, 1000, 700);
    window.show();
  }
  void show(const app::AppState& state, const app::PropertyToolbarInputs& inputs = toolbar_ready()) {
    toolbar->show_state(state, inputs);
    test::settle();
  }
  // At least one message must have been recorded, as size() - 1 wraps around at zero, and the last
  // one must be of type T.
  template <typename T>
  const T& last() const {
    return app::get<T>(recorder.at(recorder.size() - 1));
  }
};

// A widget without the property gives an invalid QVariant, which reads as false. Colour swatches
// use another property, "kavelo_selected".
bool active(const QWidget* button) { return button->property("kavelo_active").toBool(); }

// A popup must be open. Its buttons are named after the value they set, such as "90", "italic" or
// "#22C55E".
StyledButton* popup_button(const PropertyToolbar* toolbar, const QString& name) {
  return find_child<StyledButton>(toolbar->popup(), name);
}

TEST(PropertyToolbarText, FontSizeStepsUseTheSelectionsSize) {
  // The glyph counts entries from one, so 2 and 4 are the widgets at index 1 and 3. A step is two:
  // 6 goes down to 4 and 400 up to 402, counted from the selected element's own size.
  for (const auto& [size, glyph, sent] : {std::tuple{6, 2, 4}, std::tuple{400, 4, 402}}) {
    Fixture f;
    f.show(board_state({item("text", {{"text", {{"fontSize", size}}}})}));
    QTest::mouseClick(f.toolbar->entry_widgets()[static_cast<std::size_t>(glyph - 1)], Qt::LeftButton);
    ASSERT_EQ(f.recorder.size(), 1U);
    EXPECT_EQ(f.last<app::msg::FontSizeSet>().size, sent);
  }
}

TEST(PropertyToolbarText, PopupsMarkTheCurrentValues) {
  Fixture f;
  // Stored numbers need not equal a choice exactly. 0.005 marks the rotation "0", and 1.54 marks
  // the line height "1.5", from which it differs by 0.04.
  const auto text = item("text", {{"text", {{"textRotation", 0.005}, {"lineHeight", 1.54}, {"fontId", "inter"}}}});
  f.show(board_state({text}, "text-rotation"));
  ASSERT_NE(f.toolbar->popup(), nullptr);
  EXPECT_TRUE(active(popup_button(f.toolbar, "0")));
  EXPECT_FALSE(active(popup_button(f.toolbar, "90")));
  f.show(board_state({text}, "text-deco"));
  QTest::mouseClick(popup_button(f.toolbar, "italic"), Qt::LeftButton);
  EXPECT_EQ(f.last<app::msg::TextStyleToggled>().style, "italic");
  f.show(board_state({text}, "text-lh"));
  EXPECT_TRUE(active(popup_button(f.toolbar, "1.5")));
  EXPECT_FALSE(active(popup_button(f.toolbar, "1.2")));

  app::PropertyToolbarInputs loading = toolbar_ready();
  // Inter is both current and loading, so its row has the dot and the loading note; Oswald has the
  // note alone, and Roboto neither.
  loading.loading_fonts = {"inter", "oswald"};
  f.show(board_state({text}, "font"), loading);
  const QStringList labels = shown_texts(f.toolbar->popup());
  EXPECT_TRUE(labels.contains(u("● Inter  · загрузка…")));
  EXPECT_TRUE(labels.contains(u("Oswald  · загрузка…")));
  EXPECT_TRUE(labels.contains(u("Roboto")));
  // The loading indicator stands right after the font dropdown.
  EXPECT_EQ(f.toolbar->entry_widgets()[1]->objectName(), u("font-loading"));
  // The entry shows the font's display name, not the stored id "inter".
  EXPECT_EQ(f.toolbar->entries()[0].text, "Inter");
}

TEST(PropertyToolbarShape, SlidersClampAndUnknownStyleActivatesNothing) {
  Fixture f;
  // All three values are out of range: the width 35 is shown as 20, the opacity -5 as 0, and
  // "wavy" is no known style. None of the style buttons may then look chosen, not even "solid".
  f.show(board_state({item("shape", {{"shape", {{"strokeWidth", 35}, {"strokeOpacity", -5}, {"strokeStyle", "wavy"}}}})},
                     "stroke"));
  ASSERT_NE(f.toolbar->popup(), nullptr);
  const QStringList labels = shown_texts(f.toolbar->popup());
  EXPECT_TRUE(labels.contains(u("Толщина: 20")));
  EXPECT_TRUE(labels.contains(u("Прозрачность: 0")));
  for (const char* style : {"solid", "dashed", "dotted"}) EXPECT_FALSE(active(popup_button(f.toolbar, style))) << style;
}

TEST(PropertyToolbarStroke, HighlighterBrushAndArrowLabel) {
  Fixture f;
  // The highlighter's thickness has a lower limit of 4, so the stored 2 is shown as 4.
  f.show(board_state({item("highlighter", {{"highlighter", {{"thickness", 2}}}})}, "highlighter"));
  ASSERT_NE(f.toolbar->popup(), nullptr);
  EXPECT_TRUE(shown_texts(f.toolbar->popup()).contains(u("Толщина: 4")));
  f.show(board_state({item("freedraw")}, "freedraw"));
  ASSERT_NE(f.toolbar->popup(), nullptr);
  EXPECT_TRUE(shown_texts(f.toolbar->popup()).contains(u("Кисть")));
  // The brush popup has colours but no slider, so it is not simply the pen's popup under another
  // title.
  EXPECT_EQ(find_child<LabelledSlider>(f.toolbar->popup()), nullptr);
  EXPECT_NE(find_child<CustomColorsPanel>(f.toolbar->popup()), nullptr);
  // For an unknown arrow the toolbar falls back to the label "None", while the popup marks no
  // button at all, "none" included.
  f.show(board_state({item("line", {{"line", {{"arrow", "sideways"}}}})}, "line-arrow"));
  EXPECT_TRUE(shown_texts(f.toolbar->entry_widgets()[0]).contains(u("None")));
  for (const char* arrow : {"none", "start", "end", "both"}) EXPECT_FALSE(active(popup_button(f.toolbar, arrow)));
}

TEST(PropertyToolbarMindMap, LowerCaseBranchColourMarksTheFirstSwatch) {
  Fixture f;
  // Colours are matched without regard to case. The buttons are named in the palette's upper case,
  // and a click sends that same spelling.
  f.show(board_state({item("mindmap-node", {{"mindmap", {{"branchColor", "#7c5cff"}}}})}, "mm-color"));
  ASSERT_NE(f.toolbar->popup(), nullptr);
  EXPECT_TRUE(popup_button(f.toolbar, "#7C5CFF")->property("kavelo_selected").toBool());
  EXPECT_FALSE(popup_button(f.toolbar, "#22C55E")->property("kavelo_selected").toBool());
  QTest::mouseClick(popup_button(f.toolbar, "#22C55E"), Qt::LeftButton);
  EXPECT_EQ(f.last<app::msg::MindMapBranchColorPicked>().color, "#22C55E");
}

TEST(PropertyToolbarTaskCard, InitialsHintsAndDates) {
  Fixture f;
  app::AppState state = board_state({item("task-card")}, "tc-assignee");
  // A single word gives one capital letter, so "bob" becomes "B". Two words give two letters, and
  // the second keeps its case: "Олег иванов" becomes "Ои".
  state.panel.assignee_candidates = {{"u1", "bob", "#112233", std::nullopt},
                                     {"u2", "Олег иванов", "#445566", std::nullopt}};
  f.show(state);
  ASSERT_NE(f.toolbar->popup(), nullptr);
  QStringList labels = shown_texts(f.toolbar->popup());
  EXPECT_TRUE(labels.contains(u("B")));
  EXPECT_TRUE(labels.contains(u("Ои")));
  EXPECT_TRUE(labels.contains(u("Не назначен")));

  // The state holds no statuses, so the loading text stands in for the list. The "no status"
  // choice is there all the same, and its background marks it as current because the card has
  // none.
  f.show(board_state({item("task-card")}, "tc-status"));
  labels = shown_texts(f.toolbar->popup());
  EXPECT_TRUE(labels.contains(u("Загрузка…")));
  EXPECT_TRUE(labels.contains(u("Без статуса")));
  EXPECT_TRUE(popup_button(f.toolbar, "no-status")->current_style().background.has_value());

  f.show(board_state({item("task-card")}, "tc-date"));
  QWidget* to = f.toolbar->popup()->findChild<QWidget*>(u("date-to"));
  ASSERT_NE(to, nullptr);
  // Enter in the second date field is enough to apply the dates, even with nothing typed.
  QTest::keyClick(date_field_input(to), Qt::Key_Return);
  EXPECT_TRUE(app::holds_alternative<app::msg::TaskCardDatesApplied>(f.recorder.at(f.recorder.size() - 1)));
}

TEST(PropertyToolbarSections, LayoutTableAndPdf) {
  Fixture f;
  // A sort key listed here is shown by its label, so "name" reads "Имя". A key that is not in the
  // list, such as "size", is shown as it stands.
  const nlohmann::json keys = {{"availableSortKeys", {{{"key", "name"}, {"label", "Имя"}}}}};
  nlohmann::json named = keys;
  named["sort"] = {{"key", "name"}};
  f.show(board_state({item("layout", {{"layout", named}})}));
  EXPECT_TRUE(shown_texts(f.toolbar->entry_widgets()[0]).contains(u("Sort: Имя  ▾")));
  nlohmann::json unknown = keys;
  unknown["sort"] = {{"key", "size"}};
  f.show(board_state({item("layout", {{"layout", unknown}})}));
  EXPECT_TRUE(shown_texts(f.toolbar->entry_widgets()[0]).contains(u("Sort: size  ▾")));

  // Several selected cells do not enable the first entry by themselves; it follows can_merge_cells
  // from the inputs, as the second selection shows.
  f.show(board_state({item("table-cell", {}, 1), item("table-cell", {}, 2), item("table-cell", {}, 3)}));
  EXPECT_FALSE(f.toolbar->entry_widgets()[0]->isEnabled());
  app::PropertyToolbarInputs mergeable = toolbar_ready();
  mergeable.can_merge_cells = true;
  f.show(board_state({item("table-cell", {}, 1), item("table-cell", {}, 2)}), mergeable);
  EXPECT_TRUE(f.toolbar->entry_widgets()[0]->isEnabled());

  f.show(board_state({item("pdf", {{"pdf", {{"pageIndex", 0}, {"pageCount", 1}}}})}));
  // The stored page index starts at zero and the label at one, so index 0 of a single page reads
  // "1 / 1".
  EXPECT_TRUE(shown_texts(f.toolbar->entry_widgets()[1]).contains(u("1 / 1")));
  EXPECT_EQ(f.toolbar->entries()[3].icon, app::icons::kDownloadIcon);
}

TEST(PropertyToolbarFrame, PlacedAboveAndReusesItsWidgets) {
  Fixture f;
  app::AppState state = board_state({item("shape")});
  f.show(state);
  // card_rect() is relative to the toolbar's widget; adding the widget's position gives the place
  // within the layer, where the selection's bounds can be compared.
  const QRect card = f.toolbar->toolbar()->card_rect().translated(f.toolbar->toolbar()->pos());
  // The card begins 62 pixels above the selection's top edge, at 238.
  EXPECT_EQ(card.top(), 300 - 62);
  EXPECT_EQ(card.width(), 317);
  const std::size_t made = f.toolbar->widgets_made();
  f.show(state);
  // Showing the same state again must not make a single new widget.
  EXPECT_EQ(f.toolbar->widgets_made(), made);
  // Opening the fill popup changes one entry's look only.
  state.panel.open_menu = "fill";
  f.show(state);
  // Exactly one widget is made: the fill entry now looks pressed, and the others are kept.
  EXPECT_EQ(f.toolbar->widgets_made(), made + 1);
  ASSERT_NE(f.toolbar->popup(), nullptr);
  const QRect popup = f.toolbar->popup()->card_rect().translated(f.toolbar->popup()->pos());
  EXPECT_EQ(popup.left(), card.left() + 44);
  EXPECT_EQ(popup.top(), card.top() + 44);
  // Presses outside the cards go through the layer.
  EXPECT_FALSE(f.toolbar->mask().contains(QPoint(5, 690)));
  EXPECT_TRUE(f.toolbar->mask().contains(card.center()));
}

TEST(PropertyToolbarFrame, SwitchingSelectionsKeepsOneWidgetPerEntryInOrder) {
  Fixture f;
  // Returning to the text selection after two others, and passing through several shapes at once,
  // mixes kept widgets with new ones. That is where a stale or misplaced widget would show up.
  const std::vector<std::vector<app::SelectionItem>> selections = {
      {item("text")}, {item("shape")}, {item("task-card")}, {item("text")},
      {item("shape", {}, 1), item("shape", {}, 2)}, {item("pdf", {{"pdf", {{"pageCount", 3}}}})}, {item("line")}};
  for (const auto& selection : selections) {
    f.show(board_state(selection));
    const auto& widgets = f.toolbar->entry_widgets();
    ASSERT_EQ(widgets.size(), f.toolbar->entries().size());
    // This holds the left edge of the previous widget. It starts at -1 so that a first widget at x
    // 0 passes.
    int right = -1;
    for (std::size_t i = 0; i < widgets.size(); ++i) {
      EXPECT_TRUE(widgets[i]->isVisibleTo(f.toolbar->toolbar()));
      EXPECT_GT(widgets[i]->x(), right);  // left to right in the entries' order
      right = widgets[i]->x();
      EXPECT_EQ(widgets[i]->width(), static_cast<int>(f.toolbar->entries()[i].width)) << i;
    }
    const QRect card = f.toolbar->toolbar()->card_rect();
    // The card's width must come from the current entries; one left from a wider selection would
    // differ.
    EXPECT_EQ(card.width(), static_cast<int>(app::toolbar_width(f.toolbar->entries())));
  }
}

TEST(PropertyToolbarFrame, CardsHaveTheirSizeWithinThePassThatBuiltThem) {
  Fixture f;
  // show_state() is called directly, without settling, because the sizes have to be right before
  // the event loop runs. Otherwise a card would be seen for a moment in the wrong size.
  f.toolbar->show_state(board_state({item("shape")}, "stroke"), toolbar_ready());
  EXPECT_EQ(f.toolbar->toolbar()->card_rect().width(), 317);
  ASSERT_NE(f.toolbar->popup(), nullptr);
  const int popup_width = f.toolbar->popup()->card_rect().width();
  test::settle();
  EXPECT_GT(popup_width, 200);
  // The width after settling equals the one read before it, so no later layout pass corrects the
  // popup.
  EXPECT_EQ(f.toolbar->popup()->card_rect().width(), popup_width);
}

TEST(PropertyToolbarFrame, LinkEditorCarriesTheInputId) {
  Fixture f;
  app::AppState state = board_state({item("shape")});
  state.panel.link_editor_open = true;
  state.panel.link_input_text = "https://a";
  f.show(state);
  ASSERT_TRUE(f.toolbar->link_editor()->isVisible());
  EXPECT_EQ(f.toolbar->link_input()->objectName(), u("sel-link-input"));
  EXPECT_EQ(f.toolbar->link_input()->text(), u("https://a"));
  // The shape has no link, so there is nothing to remove. isVisibleTo() tells whether the button
  // itself is hidden inside the editor.
  EXPECT_FALSE(f.toolbar->link_editor()->findChild<QWidget*>(u("link-remove"))->isVisibleTo(f.toolbar->link_editor()));
  // The flag for the editor stays set; the second selected element alone is what hides it.
  state.panel.selection->push_back(item("shape", {}, 9));
  f.show(state);
  EXPECT_FALSE(f.toolbar->link_editor()->isVisible());
}

TEST(CustomColours, RowsOwnColoursAndNone) {
  test::RecordingDispatch recorder;
  const std::string_view ten[] = {"none",    "#000002", "#000003", "#000004", "#000005",
                                  "#000006", "#000007", "#000008", "#000009", "#E03131"};
  CustomColorsPanel panel(ten, text_message_of<app::msg::ShapeFillColorPicked>(), recorder.dispatch());
  app::ColorState colors;
  // Recent colours come before custom ones, and repeats are dropped without regard to case.
  // "#e03131" is already in the palette and "#aabbcc" repeats "#AABBCC", which leaves "#AABBCC"
  // and "#123456".
  colors.recent_colors = {"#e03131", "#AABBCC"};
  colors.custom_colors = {"#aabbcc", "#123456"};
  panel.show_state(colors, "none");
  panel.show();
  test::settle();
  // Ten swatches take two rows.
  EXPECT_EQ(panel.palette_row_count(), 2U);
  EXPECT_EQ(panel.own_colours(), (std::vector<std::string>{"#AABBCC", "#123456"}));
  EXPECT_TRUE(panel.palette_swatches()[0]->property("kavelo_selected").toBool());
  // "none" is the crossed circle on white: red on the diagonal, white in the corner.
  const QImage none = test::render_transparent(*panel.palette_swatches()[0]);
  // The margin of 60 leaves room for smoothing along the line, where red blends with white.
  EXPECT_GT(qRed(none.pixel(11, 11)) - qGreen(none.pixel(11, 11)), 60);
  EXPECT_EQ(QColor(none.pixel(5, 17)), QColor(Qt::white));
  panel.show_state(colors, "#aabbcc");
  EXPECT_TRUE(panel.own_swatches()[0]->property("kavelo_selected").toBool());
  EXPECT_FALSE(panel.picker()->isVisible());
  QTest::mouseClick(panel.own_swatches()[1], Qt::LeftButton);
  // This is the first message, so showing the panel sent none. The user's own colours go out as
  // CustomColorPicked, not as the palette's message given to the constructor.
  EXPECT_EQ(app::get<app::msg::CustomColorPicked>(recorder.at(0)).color, "#123456");
}

TEST(CustomColours, DragPastTheFieldsRightEdgeSendsSaturationOne) {
  test::RecordingDispatch recorder;
  CustomColorsPanel panel(app::kShapeFillPalette, text_message_of<app::msg::ShapeFillColorPicked>(),
                          recorder.dispatch());
  app::ColorState colors;
  colors.color_picker_open = true;
  panel.show_state(colors, "");
  panel.show();
  test::settle();
  SatValField* field = panel.field();
  // The press lands on the left edge, near the top: saturation is exactly 0, and one pixel down
  // keeps the value within 0.01 of 1.
  QTest::mousePress(field, Qt::LeftButton, {}, QPoint(0, 1));
  EXPECT_TRUE(field->dragging());
  // A move event names no button of its own; the one held down is passed in the set of buttons,
  // which marks this as a drag. The x of 400 lies past the field and must be clamped.
  QMouseEvent move(QEvent::MouseMove, QPointF(400, 70), field->mapToGlobal(QPointF(400, 70)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(field, &move);
  QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(400, 70));
  EXPECT_FALSE(field->dragging());
  // The press and the move send one message each. The release ends the drag at the same point and
  // must not send a third.
  ASSERT_EQ(recorder.size(), 2U);
  EXPECT_EQ(app::get<app::msg::ColorSvPicked>(recorder.at(0)).saturation, 0.0F);
  EXPECT_NEAR(app::get<app::msg::ColorSvPicked>(recorder.at(0)).value, 1.0F, 0.01F);
  EXPECT_EQ(app::get<app::msg::ColorSvPicked>(recorder.at(1)).saturation, 1.0F);
  // A y of 70 is halfway down the field, which gives exactly 0.5.
  EXPECT_EQ(app::get<app::msg::ColorSvPicked>(recorder.at(1)).value, 0.5F);
}

TEST(CustomColours, PopupKeepsItsPickerWhileTheColourFollowsADrag) {
  Fixture f;
  app::AppState state = board_state({item("shape")}, "fill");
  state.colors.color_picker_open = true;
  f.show(state);
  auto* panel = find_child<CustomColorsPanel>(f.toolbar->popup());
  ASSERT_NE(panel, nullptr);
  // The press starts a drag that lasts until the release further down. No update follows it here,
  // so the lines below write the new hue, hex text and fill by hand.
  QTest::mousePress(panel->hue_strip(), Qt::LeftButton, {}, QPoint(10, 5));
  state.colors.picker_hue = 120;
  state.colors.color_hex_text = "#00FF00";
  state.panel.selection = {item("shape", {{"shape", {{"fillColor", "#00FF00"}}}})};
  f.show(state);
  // The same pointer means that the panel survived the new fill colour. Rebuilding it would
  // destroy the strip that holds the mouse and cut the drag short.
  EXPECT_EQ(find_child<CustomColorsPanel>(f.toolbar->popup()), panel);
  EXPECT_EQ(panel->hue_strip()->hue(), 120.0F);
  EXPECT_EQ(panel->hex_input()->text(), u("#00FF00"));
  // Another element selected mid-drag: the popup waits for the release, then is built for it.
  state.panel.selection = {item("shape", {}, 8)};
  f.show(state);
  // The element's id changed from 7 to 8, yet the old panel must remain as long as the button is
  // held.
  EXPECT_EQ(find_child<CustomColorsPanel>(f.toolbar->popup()), panel);
  QTest::mouseRelease(panel->hue_strip(), Qt::LeftButton, {}, QPoint(10, 5));
  f.show(state);
  EXPECT_NE(find_child<CustomColorsPanel>(f.toolbar->popup()), nullptr);
  // From the last show on, the old pointer serves only as an address to compare with; it must not
  // be followed, since its panel has been replaced.
  EXPECT_NE(find_child<CustomColorsPanel>(f.toolbar->popup()), panel);
}

TEST(PickerCanvases, MatchTheirGoldens) {
  // Both canvases get an empty callback, as nothing is clicked here. They share the hue 200, while
  // the field also needs a saturation and a value for its mark.
  HueStrip strip({});
  strip.set_hue(200);
  SatValField field({});
  field.set_colour(200, 0.6F, 0.7F);
  const test::GoldenResult hue = test::compare_with_golden(test::render_transparent(strip), "hue_strip_200");
  EXPECT_TRUE(hue.matches) << hue.message.toStdString();
  const test::GoldenResult sv = test::compare_with_golden(test::render_transparent(field), "sat_val_field_200");
  EXPECT_TRUE(sv.matches) << sv.message.toStdString();
}

TEST(LabelSwatches, LowerCaseCurrentSelectsItsSwatch) {
  test::RecordingDispatch recorder;
  // No parent is passed, so the pointer owns the grid and its swatches. The current colour comes
  // in lower case and still has to mark the upper-case swatch.
  std::unique_ptr<QWidget> grid(view_color_swatches("#3b82f6", text_message_of<app::msg::TaskLabelRecolored>(),
                                                    recorder.dispatch()));
  EXPECT_TRUE(find_child<StyledButton>(grid.get(), u("#3B82F6"))->property("kavelo_selected").toBool());
  EXPECT_FALSE(find_child<StyledButton>(grid.get(), u("#94A3B8"))->property("kavelo_selected").toBool());
  QTest::mouseClick(find_child<StyledButton>(grid.get(), u("#94A3B8")), Qt::LeftButton);
  EXPECT_EQ(app::get<app::msg::TaskLabelRecolored>(recorder.at(0)).color, "#94A3B8");
}

}  // namespace
}  // namespace kavelo::desktop

namespace kavelo::desktop {
namespace {

TEST(PropertyToolbarLook, ShapeToolbarWithItsStrokePopupMatchesItsGolden) {
  Fixture f;
  app::AppState state = board_state({item("shape", {{"shape", {{"strokeColor", "#E91E63"}, {"strokeWidth", 4}}}})},
                                    "stroke");
  state.panel.selection_bounds = {150, 100, 350, 150};
  state.colors.recent_colors = {"#AABBCC"};
  state.colors.color_picker_open = true;
  // The window, the layer and the viewport in the inputs are all brought to 520 by 600. They have
  // to agree, since placement goes by the viewport while the picture is taken of the layer.
  f.window.resize(520, 600);
  f.toolbar->setGeometry(0, 0, 520, 600);
  app::PropertyToolbarInputs inputs = toolbar_ready();
  inputs.viewport_width = 520;
  inputs.viewport_height = 600;
  f.show(state, inputs);
  const test::GoldenResult result =
      test::compare_with_golden(test::render_transparent(*f.toolbar), "property_toolbar_stroke", 16);
  EXPECT_TRUE(result.matches) << result.message.toStdString();
}

}  // namespace
}  // namespace kavelo::desktop
