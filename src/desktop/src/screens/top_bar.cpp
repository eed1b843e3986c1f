/*
 * Shows the controls that float over a board: a bar with title, panel toggles and undo/redo, and
 * the panel opened from it. State comes in through show_state and user actions go out as messages,
 * so a click becomes visible once the owner passes the changed state back. Each show_state
 * condenses the state into a small key, rebuilds widgets when the key differs from the one on
 * display, and updates text, width or list content in place. It returns true when a rebuild, width
 * or position change may require the owner to lay things out again. The objects list is a single
 * widget that paints its own rows.
 */
#include "kavelo/desktop/screens/top_bar.hpp"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/bar_icons.hpp"
#include "kavelo/app/view/board_bar_rules.hpp"
#include "kavelo/app/view/board_screen_rules.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/texts/board_bar_texts.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/controls/view_helpers.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"
#include "kavelo/desktop/widgets/tooltip.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace bar_texts = app::texts::board_bar;
namespace theme = app::theme;
namespace palette = app::theme::palette;

// Takes the vertical padding first: menu_card(parent, 6, 12) gives 6 above and below and 12 at the
// left and right.
Card* menu_card(QWidget* parent, int vertical, int horizontal) {
  auto* card = new Card(theme::menu_card_style(), parent);
  card->set_padding(vertical, horizontal, vertical, horizontal);
  return card;
}

void set_input_font(QWidget* input, int pixel_size) {
  QFont font = input->font();
  font.setPixelSize(pixel_size);
  input->setFont(font);
}

// Undo or redo: the picture in a button with padding 5; without history at opacity 0.3 and inert.
StyledButton* history_button(std::string_view icon, bool enabled, MessageFactory message, const Dispatch& dispatch,
                             QWidget* parent) {
  auto* button = new StyledButton(
      [enabled](theme::ButtonStatus s) { return theme::guarded_hover_button_style(palette::kBodyText, enabled, 6, s); },
      dispatch, parent);
  // The message is attached only when there is history, so a disabled button has nothing to send,
  // in addition to being disabled for Qt.
  if (enabled) button->set_message(std::move(message));
  button->setEnabled(enabled);
  row_layout(button, 0, spacing::kXsPlus, spacing::kXsPlus)
      ->addWidget(new IconView(icon, QSize(18, 18), to_qcolor(palette::kBodyText), button));
  if (!enabled) {
    // The effect applies to the button together with its child icon, so the picture needs no
    // separate faded tint. setGraphicsEffect hands ownership to the button.
    auto* effect = new QGraphicsOpacityEffect(button);
    effect->setOpacity(0.3);
    button->setGraphicsEffect(effect);
  }
  return button;
}

// A full-width menu row: padding 7 / 8, the content in a row with spacing 8.
StyledButton* menu_row(MessageFactory message, const Dispatch& dispatch, QWidget* parent, QBoxLayout*& line) {
  auto* button = new StyledButton([](theme::ButtonStatus s) { return theme::menu_text_button_style(s); }, dispatch, parent);
  button->set_message(std::move(message));
  // The row is handed back through the reference parameter so that the caller can fill it;
  // menu_row itself adds no content.
  line = row_layout(button, spacing::kMd, spacing::kSmPlus, spacing::kMd);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

// The check slot: the mark when on, else an empty slot as wide.
QWidget* check_slot(bool on, QWidget* parent) {
  if (on) return new IconView(app::bar_icons::kCheck, QSize(15, 15), to_qcolor(palette::kBodyText), parent);
  auto* empty = new QWidget(parent);
  empty->setFixedSize(15, 15);
  return empty;
}

// The slot comes first and has the same width whether on or off, so labels of checked and
// unchecked items start at the same x. The label takes the remaining width through its stretch of
// 1.
StyledButton* check_item(std::string_view label, bool on, MessageFactory message, const Dispatch& dispatch,
                         QWidget* parent) {
  QBoxLayout* line = nullptr;
  StyledButton* item = menu_row(std::move(message), dispatch, parent, line);
  line->addWidget(check_slot(on, item));
  line->addWidget(text_label(label, type_scale::kBody, palette::kBodyText, item), 1);
  return item;
}

}  // namespace

// ---- Top bar

TopBar::TopBar(Dispatch dispatch, QWidget* parent) : FloatingGroup(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("top-bar"));
  // Creates the layout that build later reaches through layout(), so it has to exist before the
  // first show_state.
  row_layout(this, 0);
}

bool TopBar::show_state(const app::AppState& state, const app::BoardScreenInputs& inputs) {
  const app::BoardSnapshot* snapshot = inputs.snapshot.get();
  Key key;
  key.editing = state.board.title_editing;
  // While editing, the title stays out of the key. Otherwise each typed character that altered the
  // shown title would change the key and replace the field under the user's cursor.
  if (!key.editing) key.title = app::shown_board_title(state);
  key.panel = state.board.side_panel;
  key.timer_open = state.timer.panel_open;
  key.vote_open = state.voting.setup_open;
  // Without a snapshot both history flags are false, so undo and redo appear disabled.
  key.can_undo = snapshot != nullptr && snapshot->can_undo;
  key.can_redo = snapshot != nullptr && snapshot->can_redo;
  bool changed = false;
  if (key != shown_) {
    // Computed before shown_ is overwritten, since it needs the previous key. No previous key
    // counts as not editing, so a bar that first appears in edit mode also gets focus.
    const bool start_editing = key.editing && !(shown_ && shown_->editing);
    build(key);
    shown_ = key;
    // build has created a new title box with no fixed width. The impossible width of -1 makes the
    // comparison below fail, so the width is applied again even if the number is the same as
    // before.
    width_shown_ = -1.0F;
    changed = true;
    if (start_editing) title_field_->setFocus(Qt::OtherFocusReason);
  }
  // Runs on every call in edit mode, because the typed text is not part of the key. It also fills
  // a newly built field, which starts out empty.
  if (title_field_ != nullptr) title_field_->show_value(state.board.title_input);
  // The width is tracked apart from the key so that the title box can be resized in place, without
  // rebuilding the bar.
  const float width = app::title_field_width(state);
  if (width != width_shown_) {
    width_shown_ = width;
    title_box_->setFixedWidth(qRound(width));
    changed = true;
  }
  return changed;
}

void TopBar::build(const Key& key) {
  // Destroys the whole previous tree, so title_field_, title_box_, undo_ and redo_ dangle until
  // they are assigned again below. Pointers obtained from an earlier build must not be kept.
  delete content_;
  content_ = new QWidget(this);
  auto* groups = new CardFlowLayout(Qt::Horizontal, 10, false, content_);
  layout()->addWidget(content_);

  Card* main = menu_card(content_, 6, 12);
  main->setObjectName(QStringLiteral("top-bar-main"));
  auto* main_row = new QWidget(main);
  QBoxLayout* line = row_layout(main_row, spacing::kLg);
  line->addWidget(logo_image(main_row));
  // Stays null in the read-only branch; show_state uses this to decide whether there is a field to
  // update.
  title_field_ = nullptr;
  if (key.editing) {
    title_field_ = text_input({.id = "board-title-input",
                               .placeholder = app::kUntitledBoard,
                               .on_change = text_message_of<app::msg::TitleInputChanged>(),
                               .on_submit = message_of(app::msg::CommitTitleEdit{})},
                              "", dispatch_, main_row);
    set_input_font(title_field_, type_scale::kLead);
    title_field_->setTextMargins(8, 4, 8, 4);
    // title_box_ names whichever widget holds the title in the current mode, so show_state can set
    // its width without knowing if it is a field or a press area.
    title_box_ = title_field_;
  } else {
    auto* press = new PressArea(message_of(app::msg::StartTitleEdit{}), dispatch_, main_row);
    press->setObjectName(QStringLiteral("board-title"));
    press->setCursor(Qt::IBeamCursor);
    QLabel* title = text_label(key.title, type_scale::kLead, palette::kStrongText2, press);
    title->setObjectName(QStringLiteral("board-title-text"));
    row_layout(press, 0)->addWidget(title);
    title_box_ = press;
  }
  line->addWidget(title_box_);
  line->addWidget(solid_bar(1, 20, palette::kSurfaceE0E0E0, main_row));
  // The name serves three purposes: it is sent in the toggle message, compared with the open panel
  // for the highlight, and used for the object name. BoardPanels compares the same strings, so a
  // renamed panel has to change in both places.
  const auto panel_button = [&](std::string_view icon, const char* name) {
    StyledButton* b = icon_button(icon, message_of(app::msg::ToggleSidePanel{name}), key.panel == name, dispatch_, main_row);
    b->setObjectName(QStringLiteral("panel-%1").arg(QLatin1String(name)));
    line->addWidget(b);
  };
  panel_button(app::icons::kObjectsIcon, "entities");
  panel_button(app::icons::kGearIcon, "settings");
  panel_button(app::icons::kSummonIcon, "summon");
  StyledButton* timer = icon_button(app::bar_icons::kStopwatch, message_of(app::msg::ToggleTimerPanel{}), key.timer_open,
                                    dispatch_, main_row);
  timer->setObjectName(QStringLiteral("timer-toggle"));
  line->addWidget(timer);
  StyledButton* vote =
      icon_button(app::bar_icons::kVote, message_of(app::msg::OpenVotingSetup{}), key.vote_open, dispatch_, main_row);
  vote->setObjectName(QStringLiteral("voting-toggle"));
  line->addWidget(vote);
  main->content()->addWidget(main_row);
  groups->addWidget(main);

  Card* history = menu_card(content_, 6, 8);
  history->setObjectName(QStringLiteral("top-bar-history"));
  auto* history_row = new QWidget(history);
  QBoxLayout* buttons = row_layout(history_row, spacing::k2xs);
  undo_ = history_button(app::icons::kUndoIcon, key.can_undo, message_of(app::msg::Undo{}), dispatch_, history_row);
  undo_->setObjectName(QStringLiteral("undo"));
  redo_ = history_button(app::icons::kRedoIcon, key.can_redo, message_of(app::msg::Redo{}), dispatch_, history_row);
  redo_->setObjectName(QStringLiteral("redo"));
  buttons->addWidget(undo_);
  buttons->addWidget(redo_);
  history->content()->addWidget(history_row);
  groups->addWidget(history);
  // A child created after its parent became visible starts hidden, so the new content is shown
  // explicitly.
  content_->show();
}

// ---- Objects list

ObjectsList::ObjectsList(Dispatch dispatch, QWidget* parent) : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("objects-list"));
  // Without tracking, Qt delivers move events only while a button is held, and the hover highlight
  // would not follow the pointer.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

void ObjectsList::show_elements(const app::Shared<std::vector<app::ElementSummary>>& elements) {
  // Compares the shared handles, not the contents. Changed elements have to arrive in a new
  // vector; editing the one already shown would leave the old rows in place.
  if (elements == shown_ && (elements != nullptr || rows_.empty())) return;
  shown_ = elements;
  rows_.clear();
  if (elements != nullptr) {
    // Rows beyond kObjectsPanelLimit are dropped, so row_count can be smaller than the number of
    // elements on the board.
    const std::size_t count = std::min(elements->size(), app::kObjectsPanelLimit);
    rows_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const app::ElementSummary& element = (*elements)[i];
      rows_.push_back({app::object_label(element), app::object_kind_icon(element.kind), element.element_id});
    }
  }
  // The old index may now point at a different element or past the end, so the highlight is
  // dropped until the next mouse move.
  hovered_ = -1;
  setFixedHeight(static_cast<int>(rows_.size()) * kRowHeight);
  updateGeometry();
  update();
}

// The width of 280 equals the 300 of the objects card less its padding of 10 on each side.
QSize ObjectsList::sizeHint() const { return {280, static_cast<int>(rows_.size()) * kRowHeight}; }

int ObjectsList::row_at(int y) const {
  // Needed because integer division rounds toward zero: a y just above the widget, such as -1,
  // would otherwise give row 0. The result -1 means no row.
  if (y < 0) return -1;
  const int row = y / kRowHeight;
  return row < row_count() ? row : -1;
}

void ObjectsList::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect exposed = event->rect();
  // Limits painting to rows that touch the exposed area, so scrolling a long list stays cheap.
  // QRect::bottom is the last pixel inside the rectangle, so an area exactly one row high gives
  // first equal to last. With no rows, last is -1 and the loop does not run.
  const int first = std::max(0, exposed.top() / kRowHeight);
  const int last = std::min(row_count() - 1, exposed.bottom() / kRowHeight);
  QFont font = painter.font();
  font.setPixelSize(13);
  painter.setFont(font);
  const QColor ink = to_qcolor(palette::kBodyText);
  const qreal ratio = devicePixelRatioF();
  for (int row = first; row <= last; ++row) {
    const QRect box(0, row * kRowHeight, width(), kRowHeight);
    if (row == hovered_) {
      const theme::ButtonStyle style = theme::hover_button_style(theme::kBlueHoverButton, theme::ButtonStatus::Hovered);
      paint_box(painter, QRectF(box), style.background, style.border, style.snap);
    }
    const Row& r = rows_[static_cast<std::size_t>(row)];
    const QPixmap icon = tinted_icon(r.icon, QSize(16, 16), ink, ratio);
    painter.drawPixmap(box.left() + 8, box.top() + (kRowHeight - 16) / 2, icon);
    painter.setPen(ink);
    // The left inset is 8 margin, 16 icon and 10 gap, or 34 in total, with 8 kept free at the
    // right. At a width of 280 the text gets 280 - 34 - 8 = 238 pixels before it is elided.
    const QRect text_box = box.adjusted(8 + 16 + 10, 0, -8, 0);
    painter.drawText(text_box, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(qt_text(r.label), Qt::ElideRight, text_box.width()));
  }
}

void ObjectsList::mousePressEvent(QMouseEvent* event) {
  const int row = row_at(qRound(event->position().y()));
  if (event->button() == Qt::LeftButton && row >= 0) {
    send_message(dispatch_, message_of(app::msg::SelectElement{row_element(row)}));
  }
  // Accepted for every button and also outside the rows, so the press does not travel on to the
  // parent widget.
  event->accept();
}

void ObjectsList::mouseMoveEvent(QMouseEvent* event) {
  const int row = row_at(qRound(event->position().y()));
  if (row == hovered_) return;
  const int before = hovered_;
  hovered_ = row;
  // Only the row losing the highlight and the row gaining it are repainted. Either can be -1, when
  // the pointer enters or leaves the rows.
  if (before >= 0) update(0, before * kRowHeight, width(), kRowHeight);
  if (row >= 0) update(0, row * kRowHeight, width(), kRowHeight);
}

void ObjectsList::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // The area is requested while the old index is still known. update only schedules a paint, so
  // hovered_ is already -1 when the row is drawn.
  if (hovered_ >= 0) update(0, hovered_ * kRowHeight, width(), kRowHeight);
  hovered_ = -1;
}

// ---- Board panels

BoardPanels::BoardPanels(Dispatch dispatch, QWidget* parent) : FloatingGroup(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("board-panels"));
  row_layout(this, 0);
}

// Drops the panel and every pointer into it, along with the remembered keys. Resetting the keys
// matters as much as the delete: an old key equal to the next state would make show_state skip the
// build and leave no panel on screen.
void BoardPanels::clear() {
  delete panel_;
  panel_ = nullptr;
  objects_ = nullptr;
  submenu_ = nullptr;
  settings_shown_.reset();
  summon_picking_.reset();
  summon_shown_.reset();
  summon_search_ = nullptr;
  summon_list_ = nullptr;
}

bool BoardPanels::show_state(const app::AppState& state, const app::BoardScreenInputs& inputs) {
  std::optional<std::string> open = state.board.side_panel;
  // A name for which board_panel_x has no position is treated as no open panel. The width of 0 is
  // only a probe here; the real position is computed below, where the dereference relies on this
  // check.
  if (open && !app::board_panel_x(*open, 0.0F)) open.reset();
  bool changed = false;
  if (open != open_) {
    clear();
    open_ = open;
    changed = true;
  }
  // The position depends on the title width, so an open panel can move while the title is edited
  // even though its content stays the same.
  const float x = open ? *app::board_panel_x(*open, app::title_field_width(state)) : 0.0F;
  if (x != panel_x_) {
    panel_x_ = x;
    changed = true;
  }
  if (!open) return changed;
  if (*open == "entities") {
    if (panel_ == nullptr) {
      build_objects(inputs);
      changed = true;
    } else if (objects_ != nullptr) {
      const int before = objects_->row_count();
      objects_->show_elements(inputs.snapshot ? inputs.snapshot->elements : nullptr);
      // The list and the empty notice are different widgets, so crossing between them needs a
      // rebuild. Going from 3 rows to 5 updates in place, while going from 3 to 0 makes the two
      // sides differ and rebuilds the panel.
      if ((before == 0) != (objects_->row_count() == 0)) {
        clear();
        open_ = open;
        build_objects(inputs);
        changed = true;
      }
    } else if (inputs.snapshot && inputs.snapshot->elements && !inputs.snapshot->elements->empty()) {
      clear();
      open_ = open;
      build_objects(inputs);
      changed = true;
    }
  } else if (*open == "settings") {
    SettingsKey key{state.board.settings_submenu, state.board.grid_type, state.board.background_color,
                    state.board.show_sticker_authors, state.board.privacy_mode};
    // Covers everything the settings panel draws from state, so hovering another section or
    // toggling an option rebuilds the whole panel. A new value shown there must be added to
    // SettingsKey or it will not refresh.
    if (key != settings_shown_) {
      build_settings(key);
      settings_shown_ = key;
      changed = true;
    }
  } else {
    // summon_picking_ is an optional: after clear it is empty and differs from both true and
    // false, so the first call builds a panel. Later only switching between menu and picker
    // rebuilds, which keeps the search field alive while the user types.
    if (summon_picking_ != state.board.summon_picker_open) {
      build_summon(state, inputs);
      changed = true;
    }
    if (summon_search_ != nullptr) {
      summon_search_->show_value(state.board.summon_query);
      SummonKey key{inputs.snapshot ? inputs.snapshot->participants : nullptr, state.board.summon_query};
      if (key != summon_shown_) {
        // Does not set changed: the list sits in a scroll area of fixed height, so refilling it
        // leaves the panel's size alone.
        fill_summon_list(key);
        summon_shown_ = key;
      }
    }
  }
  return changed;
}

// Does not delete an existing panel, unlike build_settings and build_summon. Callers must make
// sure panel_ is null, by calling clear first where needed.
void BoardPanels::build_objects(const app::BoardScreenInputs& inputs) {
  Card* card = menu_card(this, 10, 10);
  card->setObjectName(QStringLiteral("objects-panel"));
  card->set_card_width(300);
  card->content()->setSpacing(spacing::kSm);
  card->content()->addWidget(
      text_label(bar_texts::kObjectsHeader, type_scale::kCaption, palette::kSecondaryText, card, Weight::Bold));
  const auto& elements = inputs.snapshot ? inputs.snapshot->elements : nullptr;
  if (elements == nullptr || elements->empty()) {
    QLabel* empty = text_label(bar_texts::kNoObjects, type_scale::kBody, palette::kSecondaryText, card);
    empty->setObjectName(QStringLiteral("objects-empty"));
    empty->setContentsMargins(spacing::kSm, spacing::kSm, spacing::kSm, spacing::kSm);
    card->content()->addWidget(empty);
  } else {
    auto* scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("objects-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(360);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget below gives ownership to the scroll area.
    // Deleting the panel therefore deletes the list too, and clear only has to null the pointer.
    objects_ = new ObjectsList(dispatch_);
    objects_->show_elements(elements);
    scroll->setWidget(objects_);
    card->content()->addWidget(scroll);
  }
  panel_ = card;
  mark_as_popup(panel_);
  layout()->addWidget(card);
  card->show();
}

void BoardPanels::build_settings(const SettingsKey& key) {
  // submenu_ lives inside the old panel, so it is cleared along with it and set again only if a
  // section is open.
  delete panel_;
  submenu_ = nullptr;
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("settings-panel"));
  auto* row = new CardFlowLayout(Qt::Horizontal, 6, false, panel);

  Card* main = menu_card(panel, 6, 6);
  main->setObjectName(QStringLiteral("settings-menu"));
  main->set_card_width(238);
  const auto opener = [&](std::string_view label, const char* section) {
    const bool open = key.section == section;
    auto* box = new Box(open ? theme::rounded_fill_style(palette::kHoverFill, 6) : theme::ContainerStyle{}, main);
    box->setObjectName(QStringLiteral("opener-%1").arg(QLatin1String(section)));
    QBoxLayout* line = row_layout(box, spacing::kMd, spacing::kSmPlus, spacing::kMd);
    line->addWidget(text_label(label, type_scale::kBody, palette::kBodyText, box));
    line->addStretch(1);
    line->addWidget(new IconView(app::bar_icons::kChevron, QSize(14, 14), to_qcolor(palette::kBodyText), box));
    // Entering an opener only sends a message; the submenu appears when the state comes back with
    // that section and show_state rebuilds the panel.
    send_on_enter(box, message_of(app::msg::HoverSettingsSubmenu{std::string(section)}), dispatch_);
    main->content()->addWidget(box);
  };
  opener(bar_texts::kGridType, "grid");
  opener(bar_texts::kBackgroundColor, "bg");
  main->content()->addWidget(horizontal_rule(main));
  const auto check = [&](std::string_view label, bool on, MessageFactory message, const char* name) {
    StyledButton* item = check_item(label, on, std::move(message), dispatch_, main);
    item->setObjectName(QLatin1String(name));
    // Entering a check item sends an empty section, the request to show no submenu. The export
    // rows below attach no such message.
    send_on_enter(item, message_of(app::msg::HoverSettingsSubmenu{std::nullopt}), dispatch_);
    main->content()->addWidget(item);
  };
  check(bar_texts::kStickerAuthors, key.authors, message_of(app::msg::ToggleStickerAuthors{}), "sticker-authors");
  check(bar_texts::kPrivacyMode, key.privacy, message_of(app::msg::TogglePrivacyMode{}), "privacy-mode");
  main->content()->addWidget(horizontal_rule(main));
  const auto export_item = [&](std::string_view label, MessageFactory message) {
    QBoxLayout* line = nullptr;
    StyledButton* item = menu_row(std::move(message), dispatch_, main, line);
    line->addWidget(new IconView(app::bar_icons::kDownload, QSize(16, 16), to_qcolor(palette::kBodyText), item));
    line->addWidget(text_label(label, type_scale::kBody, palette::kBodyText, item), 1);
    main->content()->addWidget(item);
  };
  export_item(bar_texts::kSavePng, message_of(app::msg::ExportPng{}));
  export_item(bar_texts::kSaveJpeg, message_of(app::msg::ExportJpeg{}));
  export_item(bar_texts::kExportSvg, message_of(app::msg::ExportSvg{}));
  export_item(bar_texts::kExportPdf, message_of(app::msg::ExportPdf{}));
  row->addWidget(main);

  if (key.section) {
    auto* column = new QWidget(panel);
    QBoxLayout* drop = column_layout(column, 0);
    // Pushes the submenu down by a distance that depends on the section, and the stretch added
    // after it keeps it from being spread over the column's full height.
    drop->addSpacing(qRound(app::settings_submenu_drop(*key.section)));
    Card* sub = menu_card(column, 6, 6);
    sub->setObjectName(QStringLiteral("settings-submenu"));
    if (*key.section == "grid") {
      // 150 for the content plus the card's horizontal padding of 6 on each side. The background
      // list uses the same sum with 200.
      sub->set_card_width(150 + 12);
      for (const app::GridTypeOption& option : app::grid_type_options()) {
        StyledButton* item = check_item(option.label, key.grid_type == option.key,
                                        message_of(app::msg::SetGridType{std::string(option.key)}), dispatch_, sub);
        sub->content()->addWidget(item);
      }
    } else {
      sub->set_card_width(200 + 12);
      for (const app::BackgroundPreset& preset : app::background_presets()) {
        auto* item = new StyledButton([](theme::ButtonStatus s) { return theme::menu_text_button_style(s); }, dispatch_, sub);
        item->set_message(message_of(app::msg::SetBackgroundColor{preset.rgb[0], preset.rgb[1], preset.rgb[2]}));
        QBoxLayout* line = row_layout(item, spacing::kLg, spacing::kXsPlus, spacing::kSm);
        // Packs the three channels into one number, red highest: 255, 128, 0 becomes 0xFF0000 |
        // 0x8000 | 0 = 0xFF8000.
        const theme::Color colour = theme::rgb((std::uint32_t{preset.rgb[0]} << 16) | (std::uint32_t{preset.rgb[1]} << 8) | preset.rgb[2]);
        // Marked only on an exact match of all channels, so a background that is not among the
        // presets leaves every swatch unmarked.
        auto* swatch = new Box(theme::selectable_swatch_style(colour, preset.rgb == key.background), item);
        swatch->setFixedSize(20, 20);
        line->addWidget(swatch);
        line->addWidget(text_label(preset.name, type_scale::kBody, palette::kBodyText, item), 1);
        sub->content()->addWidget(item);
      }
    }
    drop->addWidget(sub);
    drop->addStretch(1);
    submenu_ = sub;
    row->addWidget(column);
  }
  panel_ = panel;
  mark_as_popup(panel_);
  layout()->addWidget(panel);
  panel->show();
}

void BoardPanels::build_summon(const app::AppState& state, const app::BoardScreenInputs& /*inputs*/) {
  delete panel_;
  summon_search_ = nullptr;
  summon_list_ = nullptr;
  // The new list starts empty. Forgetting the last key makes show_state call fill_summon_list
  // right after this build, even if participants and query are unchanged.
  summon_shown_.reset();
  summon_picking_ = state.board.summon_picker_open;
  if (!state.board.summon_picker_open) {
    Card* card = menu_card(this, 6, 6);
    card->setObjectName(QStringLiteral("summon-panel"));
    card->set_card_width(240);
    card->content()->addWidget(
        menu_text_button(bar_texts::kSummonEveryone, message_of(app::msg::Summon{}), dispatch_, card));
    card->content()->addWidget(
        menu_text_button(bar_texts::kSummonParticipant, message_of(app::msg::OpenSummonPicker{}), dispatch_, card));
    panel_ = card;
    mark_as_popup(panel_);
  } else {
    Card* card = menu_card(this, 8, 8);
    card->setObjectName(QStringLiteral("summon-picker"));
    card->set_card_width(260);
    card->content()->setSpacing(spacing::kSm);
    summon_search_ = text_input({.id = "summon-search",
                                 .placeholder = bar_texts::kSearchParticipant,
                                 .on_change = text_message_of<app::msg::SummonQueryChanged>(),
                                 .on_submit = {}},
                                state.board.summon_query, dispatch_, card);
    set_input_font(summon_search_, type_scale::kBody);
    summon_search_->setTextMargins(8, 6, 8, 6);
    card->content()->addWidget(summon_search_);
    auto* scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(220);
    scroll->viewport()->setAutoFillBackground(false);
    summon_list_ = new QWidget;
    summon_list_->setObjectName(QStringLiteral("summon-list"));
    // The layout has to be in place before setWidget, since QScrollArea does not show a widget
    // whose layout is added later. fill_summon_list also depends on it being a box layout.
    column_layout(summon_list_, 0);
    scroll->setWidget(summon_list_);
    card->content()->addWidget(scroll);
    panel_ = card;
    mark_as_popup(panel_);
  }
  layout()->addWidget(panel_);
  panel_->show();
}

void BoardPanels::fill_summon_list(const SummonKey& key) {
  QLayout* list = summon_list_->layout();
  // Empties the list before refilling, so rows from the previous query do not stay above the new
  // ones.
  clear_layout(list);
  static const std::vector<app::Participant> kNobody;
  const std::vector<app::Participant>& people = key.participants ? *key.participants : kNobody;
  // The result holds pointers into people, not copies, so that vector must outlive the loop. Each
  // message takes the user id from the participant it points to.
  const std::vector<const app::Participant*> found = app::search_participants(key.query, people);
  for (const app::Participant* person : found) {
    list->addWidget(menu_text_button(app::participant_list_name(*person), message_of(app::msg::Summon{person->user_id}),
                                     dispatch_, summon_list_));
  }
  // Covers both an empty participant list and a query that matches nobody; the same notice is
  // shown for either.
  if (found.empty()) {
    QLabel* none =
        text_label(bar_texts::kNoParticipantsOnline, type_scale::kBody, palette::kSecondaryText, summon_list_);
    none->setContentsMargins(spacing::kSm, spacing::kSm, spacing::kSm, spacing::kSm);
    list->addWidget(none);
  }
  // The cast holds because build_summon gives this widget a column layout. The stretch takes up
  // the spare height, so a few rows stay at the top instead of spreading out.
  static_cast<QBoxLayout*>(list)->addStretch(1);
}

}  // namespace kavelo::desktop
