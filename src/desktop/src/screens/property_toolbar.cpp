/*
 * Shows the property toolbar, its open popup and the link editor as cards on a layer over the
 * board. Each show_state call compares the state with what was last seen, asks the app rules for a
 * layout, then updates the entries, the popup and the link editor, and places the cards last,
 * since their positions depend on their real sizes. Widgets are kept where the new layout looks
 * the same and rebuilt where it does not. The layer's mask follows the visible cards, so it must
 * be refreshed after each change of their geometry or visibility.
 */
#include "kavelo/desktop/screens/property_toolbar.hpp"

#include <algorithm>

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/placement_rules.hpp"
#include "kavelo/app/view/texts/property_toolbar_texts.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/controls/wrapping_row_layout.hpp"
#include "kavelo/desktop/screens/property_popups.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/loading_animation_view.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"
#include "kavelo/desktop/widgets/tooltip.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace property_texts = app::texts::property_toolbar;
namespace theme = app::theme;
namespace palette = app::theme::palette;

using app::ToolbarControl;

// Shows the card and sizes it to its content; gives the size it draws, shadow left out.
app::Size settle_card(Card* card) {
  // Shown first: a layout counts only shown widgets. Layouts update later by themselves; the card's size
  // must follow what changed in this pass.
  card->show();
  // findChildren lists a parent before its children, so walking it backwards settles the inner
  // layouts first. Each outer layout then measures children whose sizes are already current, and
  // the card's own layout comes last.
  const QList<QWidget*> inner = card->findChildren<QWidget*>();
  for (auto it = inner.rbegin(); it != inner.rend(); ++it) {
    if (QLayout* layout = (*it)->layout()) layout->activate();
  }
  if (QLayout* layout = card->layout()) layout->activate();
  card->adjustSize();
  const QRect drawn = card->card_rect();
  return {static_cast<float>(drawn.width()), static_cast<float>(drawn.height())};
}

// Cards are larger than what they draw by their shadow margin: a card "at (x, y)" has its drawn corner there.
void pin_card(Card* card, app::Point at) {
  // With shadow margins of 12 on the left and 8 on top, a card wanted at (100, 50) is moved to
  // (88, 42), which puts its drawn corner at (100, 50).
  const QMargins m = card->shadow_margins();
  pin_at(card, qRound(at.x) - m.left(), qRound(at.y) - m.top());
}

// Shows the animation if its frames can be loaded, and a short text otherwise. The box is 22
// pixels wide in both cases.
QWidget* loading_indicator(QWidget* parent) {
  auto* box = new QWidget(parent);
  // show_state finds the indicator by this name to advance its animation, so the two strings must
  // stay equal.
  box->setObjectName(QStringLiteral("font-loading"));
  box->setFixedWidth(22);
  QBoxLayout* row = row_layout(box, 0);
  if (std::shared_ptr<const LoadingFrames> frames = load_animation_frames()) {
    auto* view = new LoadingAnimationView(std::move(frames), quillmere::utils::system_clock(), box);
    view->setFixedSize(18, 18);
    row->addWidget(view, 0, Qt::AlignCenter);
  } else {
    auto* text = new QWidget(box);
    row_layout(text, 0, spacing::kXsPlus, spacing::kXs)
        ->addWidget(text_label(property_texts::kFontLoading, type_scale::kCaption, palette::kBodyText, text));
    row->addWidget(text);
  }
  return box;
}

// The line arrow's text button: the label in the content colour, padding 6/10, radius 6.
StyledButton* arrow_button(const app::ToolbarEntry& entry, const Dispatch& dispatch, QWidget* parent) {
  // Copied out of the entry because the style function captures it and is called later, when the
  // entry may have been replaced. The message is not set here; make_entry does that.
  const bool active = entry.active;
  auto* b = new StyledButton([active](theme::ButtonStatus s) { return theme::control_button_style(active, 6, s, false); },
                             dispatch, parent);
  row_layout(b, 0, spacing::kSm, spacing::kLg)
      ->addWidget(text_label(entry.text, type_scale::kBody, active ? palette::kAccentBlue : palette::kBodyText, b));
  b->setFixedWidth(52);
  return b;
}

// The merge button: #444444 and acting when the cells can be merged, else greyed and inert.
StyledButton* merge_button(const app::ToolbarEntry& entry, const Dispatch& dispatch, QWidget* parent) {
  // One flag drives the style, the icon colour and whether the button reacts, so they cannot
  // disagree. As in arrow_button, the style function captures a copy and not the entry.
  const bool enabled = entry.enabled;
  auto* b = new StyledButton(
      [enabled](theme::ButtonStatus s) { return theme::guarded_hover_button_style(palette::kBodyText, enabled, 8, s); },
      dispatch, parent);
  const QColor ink = enabled ? to_qcolor(palette::kBodyText) : QColor::fromRgbF(0.6, 0.6, 0.6, 0.5);
  row_layout(b, 0, spacing::kSmPlus, spacing::kSmPlus)->addWidget(new IconView(entry.icon, QSize(18, 18), ink, b));
  b->setFixedSize(32, 32);
  b->setEnabled(enabled);
  with_tooltip(b, qt_text(app::icon_tooltip(entry.icon)));
  return b;
}

// A plain label in a fixed box: it gets no dispatch, so it cannot send a message.
QWidget* page_indicator(const app::ToolbarEntry& entry, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setFixedSize(46, 28);
  QLabel* label = text_label(entry.text, type_scale::kSmall, palette::kBodyText, box);
  label->setAlignment(Qt::AlignCenter);
  row_layout(box, 0)->addWidget(label, 1);
  return box;
}

}  // namespace

// Creates the toolbar and link editor cards once, both hidden; the popup card is made on demand by
// show_popup. The cards are children of this widget, so all placing is done in its coordinates.
PropertyToolbar::PropertyToolbar(Dispatch dispatch, QWidget* parent) : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("property-toolbar"));
  toolbar_ = new Card(theme::menu_card_style(), this);
  toolbar_->setObjectName(QStringLiteral("property-toolbar-card"));
  toolbar_->set_padding(spacing::kXs, spacing::kSm, spacing::kXs, spacing::kSm);
  auto* row_widget = new QWidget(toolbar_);
  auto* row = new WrappingRowLayout(row_widget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing::kSm);
  // Keeps the row widget at the size its layout asks for, so the card can shrink and grow with the
  // entries.
  row->setSizeConstraint(QLayout::SetFixedSize);
  // The row must stay the first item of the card's content, and its layout a WrappingRowLayout:
  // make_entry, show_entries and place reach it through itemAt(0), and the latter two cast the
  // layout without a check.
  toolbar_->content()->addWidget(row_widget);
  toolbar_->hide();

  link_editor_ = new Card(theme::menu_card_style(), this);
  link_editor_->setObjectName(QStringLiteral("link-editor"));
  link_editor_->set_padding(spacing::kLg);
  auto* body = new QWidget(link_editor_);
  QBoxLayout* column = column_layout(body, spacing::kMd);
  link_input_ = text_input(TextInputOptions{.id = "sel-link-input",
                                            .placeholder = property_texts::kLinkPlaceholder,
                                            .on_change = text_message_of<app::msg::LinkInputChanged>(),
                                            .on_submit = message_of(app::msg::LinkSubmitted{})},
                           "", dispatch_, body);
  link_input_->setStyleSheet(QStringLiteral("QLineEdit { padding: 6px; }"));
  link_input_->setFixedWidth(220);
  column->addWidget(link_input_);
  auto* buttons = new QWidget(body);
  QBoxLayout* button_row = row_layout(buttons, spacing::kSm);
  const auto text_button = [&](const char* name, std::string_view label, MessageFactory message) {
    auto* b = new StyledButton([](theme::ButtonStatus s) { return theme::outline_button_style(s); }, dispatch_, buttons);
    b->setObjectName(QString::fromLatin1(name));
    b->set_message(std::move(message));
    row_layout(b, 0, spacing::kXsPlus, spacing::kXl)
        ->addWidget(text_label(label, type_scale::kSmall, palette::kBodyText, b));
    button_row->addWidget(b);
    return b;
  };
  // Saving by button sends the same message as submitting the field. Only the remove button's
  // pointer is kept, because its visibility changes later.
  text_button("link-save", property_texts::kSaveLink, message_of(app::msg::LinkSubmitted{}));
  link_remove_ = text_button("link-remove", property_texts::kRemoveLink, message_of(app::msg::LinkRemoved{}));
  button_row->addStretch(1);
  column->addWidget(buttons);
  link_editor_->content()->addWidget(body);
  link_editor_->hide();
  mark_as_popup(link_editor_);
  // No card is visible yet, so this gives the layer a mask that takes no presses from the start.
  refresh_mask();
}

void PropertyToolbar::show_state(const app::AppState& state, const app::PropertyToolbarInputs& inputs) {
  // The loading animation is advanced before the check for changes, because it has to move on even
  // in passes where the state stays the same.
  for (QWidget* widget : widgets_) {
    if (widget->objectName() != QStringLiteral("font-loading")) continue;
    if (auto* view = find_child<LoadingAnimationView>(widget)) view->tick();
  }
  // Compared in place: copying the selection's property objects on every pass would cost more than the check.
  const bool unchanged = seen_ && seen_->panel == state.panel && seen_->colors == state.colors &&
                         seen_->tabs == state.session.tabs && seen_->active_tab == state.session.active_tab &&
                         seen_->avatars == state.board.avatar_images && seen_->inputs == inputs;
  // A deferred popup lets an unchanged pass through: the end of a drag need not alter anything
  // compared above, yet the popup still has to be rebuilt.
  if (unchanged && !popup_deferred_) return;
  if (!unchanged) {
    // The copy is made only when something differs, so passes without a change cost just the
    // comparison.
    seen_ = Seen{state.panel, state.colors, state.session.tabs, state.session.active_tab, state.board.avatar_images,
                 inputs};
  }

  layout_ = app::property_toolbar(state, inputs);
  // Without a layout everything is hidden but nothing is deleted. If a later layout wants the same
  // popup with the same structure, it is refreshed, and settle_card shows it again.
  if (!layout_) {
    toolbar_->hide();
    if (popup_ != nullptr) popup_->hide();
    link_editor_->hide();
    refresh_mask();
    return;
  }
  show_entries(state);
  show_popup(state, inputs);
  show_link_editor(state);
  // Placing comes last because it measures the cards and anchors the popups to entry widgets,
  // which the calls above may have replaced.
  place();
}

// Makes the widget for one entry as a child of the row, but leaves adding it to the layout to
// show_entries. The state is needed only for the font size field's starting text.
QWidget* PropertyToolbar::make_entry(const app::ToolbarEntry& entry, const app::AppState& state) {
  ++widgets_made_;
  QWidget* row = toolbar_->content()->itemAt(0)->widget();
  switch (entry.control) {
    case ToolbarControl::IconButton: return icon_button(entry.icon, entry.message, entry.active, dispatch_, row);
    case ToolbarControl::SwatchButton:
      // The swatch gets the id of its popup instead of the entry's message; show_entries relies on
      // this when it reuses a swatch.
      return color_swatch_button(entry.text, entry.active, entry.popup.value_or(""), dispatch_, row);
    case ToolbarControl::Dropdown:
      return dropdown_button(entry.text, static_cast<int>(entry.width), entry.active, entry.message, dispatch_, row);
    case ToolbarControl::GlyphButton: return glyph_button(entry.text, entry.message, dispatch_, row);
    case ToolbarControl::FontSizeField: {
      TextInput* input = text_input(TextInputOptions{.id = "font-size-input",
                                                     .placeholder = "",
                                                     .on_change = text_message_of<app::msg::FontSizeTextEdited>(),
                                                     .on_submit = message_of(app::msg::FontSizeTextSubmitted{})},
                                    state.panel.font_size_input, dispatch_, row);
      input->setStyleSheet(QStringLiteral("QLineEdit { padding: 5px 4px; font-size: 13px; }"));
      input->setFixedWidth(40);
      return input;
    }
    case ToolbarControl::LoadingIndicator: return loading_indicator(row);
    case ToolbarControl::Separator: {
      QWidget* separator = toolbar_separator(row);
      // Marks the separator as the end of a group for the wrapping layout.
      separator->setProperty(WrappingRowLayout::kGroupEnd, true);
      return separator;
    }
    case ToolbarControl::TextButton: {
      StyledButton* b = arrow_button(entry, dispatch_, row);
      b->set_message(entry.message);
      return b;
    }
    case ToolbarControl::MergeButton: {
      StyledButton* b = merge_button(entry, dispatch_, row);
      b->set_message(entry.message);
      return b;
    }
    case ToolbarControl::PageIndicator: return page_indicator(entry, row);
  }
  return nullptr;
}

// Matches old and new entries by position. If A, B, C becomes A, C and all three look different, A
// is kept, the second widget is rebuilt as C and the third is deleted. After each pass widgets_
// and entries_ have the same length and order.
void PropertyToolbar::show_entries(const app::AppState& state) {
  auto* row = static_cast<WrappingRowLayout*>(toolbar_->content()->itemAt(0)->widget()->layout());
  std::vector<app::ToolbarEntry>& wanted = layout_->entries;
  // Cleared first because the field it points to may be deleted in this pass; the loop sets it
  // again if the new entries contain one.
  font_size_input_ = nullptr;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const app::ToolbarEntry& entry = wanted[i];
    if (i < widgets_.size() && entries_[i].same_look(entry)) {
      // Same place, same look: only the message may differ.
      if (auto* button = dynamic_cast<StyledButton*>(widgets_[i]); button != nullptr && entry.message) {
        // A swatch was built from its popup id, so the entry's message is not put in its place.
        if (entry.control != ToolbarControl::SwatchButton) button->set_message(entry.message);
      }
    } else {
      QWidget* made = make_entry(entry, state);
      if (i < widgets_.size()) {
        // The layout hands back the replaced widget's item, which is the caller's to free.
        delete row->replace_at(static_cast<int>(i), made);
        delete widgets_[i];
        widgets_[i] = made;
      } else {
        row->addWidget(made);
        widgets_.push_back(made);
      }
      // Shown now, not on the layout's deferred show, so that the card is sized with it in this pass.
      made->show();
    }
    if (entry.control == ToolbarControl::FontSizeField) {
      font_size_input_ = static_cast<TextInput*>(widgets_[i]);
      // Done for kept and new fields alike, since a change of the text alone does not have to
      // rebuild the widget.
      font_size_input_->show_value(state.panel.font_size_input);
    }
  }
  // Removes what is left over when the new list is shorter. Deleting a widget also takes it out of
  // its layout.
  while (widgets_.size() > wanted.size()) {
    delete widgets_.back();
    widgets_.pop_back();
  }
  // Stored only after the loop, which still compares against the previous entries.
  entries_ = wanted;
}

// Has three outcomes: no popup wanted deletes the current one, the same id and structure refresh
// it in place, and anything else rebuilds it, or waits if the popup is busy.
void PropertyToolbar::show_popup(const app::AppState& state, const app::PropertyToolbarInputs& inputs) {
  if (!layout_->popup) {
    delete popup_;
    popup_ = nullptr;
    popup_id_.reset();
    popup_refresh_.clear();
    popup_busy_ = nullptr;
    popup_deferred_ = false;
    return;
  }
  // Relies on a layout that names a popup being produced only with a selection, which is
  // dereferenced here.
  const PopupContext context{state, inputs, *state.panel.selection};
  const std::string structure = popup_structure(*layout_->popup, context);
  if (popup_ != nullptr && popup_id_ == layout_->popup && structure == popup_structure_) {
    // Refreshing keeps the widgets, so a text field inside the popup is not replaced while someone
    // types in it.
    for (const auto& refresh : popup_refresh_) refresh(context);
    popup_deferred_ = false;
    return;
  }
  // A drag in progress keeps its widgets; the popup is rebuilt on the first pass after the release.
  popup_deferred_ = popup_busy_ && popup_busy_();
  // The old id and structure stay recorded, so the next pass sees the difference again and
  // retries.
  if (popup_deferred_) return;
  delete popup_;
  BuiltPopup built = build_property_popup(*layout_->popup, context, dispatch_, this);
  // The content is cast without a check, so a builder's content must be a Card or null.
  popup_ = static_cast<Card*>(built.content);
  if (popup_ != nullptr) mark_as_popup(popup_);
  // When no card was built the id stays empty, and the next pass that gets this far tries again.
  popup_id_ = popup_ != nullptr ? layout_->popup : std::nullopt;
  popup_structure_ = structure;
  // The old callbacks may point into the popup deleted above, so both they and the busy check are
  // exchanged before anything can call them again.
  popup_refresh_ = std::move(built.refresh);
  popup_busy_ = std::move(built.busy);
}

// Only updates the contents; the card itself is shown by settle_card when place runs.
void PropertyToolbar::show_link_editor(const app::AppState& state) {
  if (!layout_->link_editor) {
    link_editor_->hide();
    return;
  }
  link_input_->show_value(state.panel.link_input_text);
  link_remove_->setVisible(layout_->link_removable);
}

void PropertyToolbar::place() {
  // The row wraps within the free area (less the card's padding); placed again by its real size.
  auto* row = static_cast<WrappingRowLayout*>(toolbar_->content()->itemAt(0)->widget()->layout());
  // A free area from 0 to 400 allows a row of 388. An area only 10 wide would give -2, so the
  // width is held at 1 or more.
  row->set_max_width(std::max(qRound(layout_->area.max_x - layout_->area.min_x) - 12, 1));
  // Has to come after the width limit and before the line count is read, because settling the card
  // is what makes the row lay itself out again.
  const app::Size size = settle_card(toolbar_);
  // One line stands where the rules put it; wrapped lines are placed by the size they came to.
  const app::Point corner = row->line_starts().size() <= 1
                                ? app::Point{layout_->toolbar.x, layout_->toolbar.y}
                                : app::toolbar_in_area(layout_->selection, size.width, size.height, layout_->area);
  const app::ScreenRect bar = app::rect_at(corner, size);
  pin_card(toolbar_, corner);
  // The popups' sizes are known only now: each goes under the toolbar, or over it where under is cut off,
  // from the left edge of the entry that opened it, wherever its line put it.
  const auto anchor_of = [&](std::string_view popup, float fallback) {
    // Looks for the entry that opens this popup and converts its left edge to layer coordinates.
    // An entry at 140 inside a card whose drawn area starts at 12, with the toolbar's corner at
    // 100, gives 140 - 12 + 100 = 228. If no entry carries the id, the layout's own anchor is
    // used.
    for (std::size_t i = 0; i < entries_.size() && i < widgets_.size(); ++i) {
      if (entries_[i].popup && *entries_[i].popup == popup) {
        return static_cast<float>(widgets_[i]->mapTo(toolbar_, QPoint(0, 0)).x() - toolbar_->card_rect().x()) + corner.x;
      }
    }
    return fallback;
  };
  if (popup_ != nullptr) {
    const float anchor = anchor_of(layout_->popup.value_or(""), layout_->popup_anchor);
    pin_card(popup_, app::popup_in_area(anchor, bar, settle_card(popup_), layout_->area));
  }
  if (layout_->link_editor) {
    // The link editor is not built through the popup table, but its toolbar entry carries this id,
    // so it is anchored in the same way.
    const float anchor = anchor_of("__link", layout_->link_editor_anchor);
    pin_card(link_editor_, app::popup_in_area(anchor, bar, settle_card(link_editor_), layout_->area));
  }
  refresh_mask();
}

void PropertyToolbar::refresh_mask() {
  // Only the cards take presses; elsewhere the board under the layer gets them.
  QRegion region;
  for (Card* card : {toolbar_, popup_, link_editor_}) {
    // Visibility is asked relative to this widget, so a shown card counts even while the layer
    // itself is not on screen. The geometry includes the shadow margin.
    if (card != nullptr && card->isVisibleTo(this)) region += card->geometry();
  }
  // Qt treats an empty mask as no mask, which would make the whole layer take presses. One pixel
  // outside the widget keeps the mask in force with nothing inside it.
  if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
  setMask(region);
}

// Places the cards again with the layout from the last show_state; that layout's free area is not
// recalculated here. Without a layout there is nothing to place.
void PropertyToolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (layout_) place();
}

}  // namespace kavelo::desktop
