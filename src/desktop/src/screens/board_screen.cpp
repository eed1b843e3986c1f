/*
 * Stacks the board's canvas and the controls that float over it, and decides which are shown,
 * where they lie and which is on top. Each show_state pass derives the layer flags from the state,
 * passes state on to the child widgets, and repeats placement or stacking where something changed.
 * Exchangeable controls live in slots_, indexed by BoardSlot, while typed pointers to the built-in
 * ones allow them to be fed. Placement measures the visible bars to find free_area_, which the
 * zoom control, reaction picker, property toolbar and flyout then use. Visibility therefore has to
 * be settled before placement.
 */
#include "kavelo/desktop/screens/board_screen.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/focus_rules.hpp"
#include "kavelo/app/view/placement_rules.hpp"
#include "kavelo/app/view/report_rules.hpp"
#include "kavelo/app/view/tool_options_rules.hpp"
#include "kavelo/app/view/texts/board_texts.hpp"
#include "kavelo/app/view/tool_palette_rules.hpp"
#include "kavelo/desktop/screens/insert_panel.hpp"
#include "kavelo/desktop/screens/overlay_kit.hpp"
#include "kavelo/desktop/screens/property_toolbar.hpp"
#include "kavelo/desktop/screens/remote_cursors_overlay.hpp"
#include "kavelo/desktop/screens/report_dialog.hpp"
#include "kavelo/desktop/screens/timer_bar.hpp"
#include "kavelo/desktop/screens/top_bar.hpp"
#include "kavelo/desktop/screens/video_bar.hpp"
#include "kavelo/desktop/screens/voting_overlays.hpp"
#include "kavelo/desktop/screens/zoom_control.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/screens/tool_options_bar.hpp"
#include "kavelo/desktop/screens/tool_palette.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tooltip.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace board_texts = app::texts::board;
namespace theme = app::theme;
namespace palette = app::theme::palette;

// Distance from the top of the screen to the visible edge of a banner; place_banners subtracts the
// shadow to reach it.
constexpr int kBannerTop = 72;

// The enum value is the array index, so the slot values must stay below kBoardSlotCount. An empty
// slot gives null, which callers have to check.
QWidget* slot_or_null(const std::array<QWidget*, kBoardSlotCount>& slots, BoardSlot slot) {
  return slots[static_cast<std::size_t>(slot)];
}

void set_label_colour(QLabel* label, const theme::Color& colour) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, to_qcolor(colour));
  label->setPalette(pal);
}

// A pill notice: the text in white at 14 px, padding 10 above and below and 18 at the sides.
Box* notice(const theme::ContainerStyle& style, QLabel*& text, const char* name, QWidget* parent) {
  // The label is returned through `text` so that show_notices can change the words directly. The
  // box starts hidden, and the caller gives it a position once it is shown.
  auto* box = new Box(style, parent);
  box->setObjectName(QString::fromLatin1(name));
  text = text_label("", type_scale::kBodyLarge, palette::kWhite, box);
  row_layout(box, 0, spacing::kLg, spacing::k4xl)->addWidget(text);
  box->hide();
  return box;
}

// A status banner: the text and its "×" in one row, spacing 10, padding 10 / 14.
Card* banner(MessageFactory dismiss, QLabel*& text, const char* name, const Dispatch& dispatch, QWidget* parent) {
  auto* card = new Card(theme::success_card_style(), parent);
  card->setObjectName(QString::fromLatin1(name));
  card->set_padding(spacing::kLg, spacing::k2xl, spacing::kLg, spacing::k2xl);
  auto* row = new QWidget(card);
  QBoxLayout* line = row_layout(row, spacing::kLg);
  // A new banner gets the non-error colours. The report banner keeps them, while show_banners
  // recolours the operation banner when its kind changes.
  const theme::Color ink = theme::rgb(app::operation_banner_colors(false).text);
  text = text_label("", type_scale::kBodyLarge, ink, row);
  text->setObjectName(QStringLiteral("banner-text"));
  line->addWidget(text);
  auto* close = new StyledButton([](theme::ButtonStatus s) { return theme::bare_button_style(s); }, dispatch, row);
  close->setObjectName(QStringLiteral("banner-dismiss"));
  close->set_message(std::move(dismiss));
  QLabel* cross = text_label("×", type_scale::kSubheading, ink, close);
  // set_banner_colours finds the cross by this name, so the two strings must stay the same.
  cross->setObjectName(QStringLiteral("banner-cross"));
  row_layout(close, 0, spacing::k2xs, spacing::kMd)->addWidget(cross);
  line->addWidget(close);
  card->content()->addWidget(row);
  card->hide();
  return card;
}

// Recolours the card, its text and its cross together, so that the cross does not keep the ink of
// the previous kind of notice.
void set_banner_colours(Card* card, QLabel* text, std::uint32_t text_colour, std::uint32_t fill, std::uint32_t border) {
  card->set_style(theme::tinted_card_style(theme::rgb(fill), theme::rgb(border)));
  set_label_colour(text, theme::rgb(text_colour));
  if (auto* cross = card->findChild<QLabel*>(QStringLiteral("banner-cross"))) set_label_colour(cross, theme::rgb(text_colour));
}

// Gives the system time in milliseconds as a double, with fractions. A clock set before the epoch
// would give a negative number, which is raised to 0. The timer bar and the voting layer receive
// this value unless clock_ supplies another.
double wall_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(since).count();
  return ms > 0.0 ? ms : 0.0;
}

// Pins a floating group so that its first card's visible corner, not its shadow, lies at (x, y).
void pin_group(QWidget* widget, int x, int y) {
  // The layouts are settled before adjustSize, so that the widget takes its size from its current
  // content rather than from an outdated hint.
  settle_layouts(widget);
  widget->adjustSize();
  QMargins m;
  if (auto* group = dynamic_cast<FloatingGroup*>(widget)) m = group->shadow_margins();
  // With x = 12 and a left shadow of 8, the widget moves to 4 and its card appears at 12. A widget
  // that is not a FloatingGroup has zero margins and lands exactly at (x, y).
  widget->move(x - m.left(), y - m.top());
}

// The drawn rectangles (shadows left out) of the shown cards inside `widget`, joined, in `screen`'s
// coordinates; none when no card is shown.
std::optional<app::ScreenRect> cards_rect(const QWidget* widget, const QWidget* screen) {
  // isVisibleTo asks whether the widget would be visible if the screen were, so the measurement
  // also works before the screen itself is shown.
  if (widget == nullptr || !widget->isVisibleTo(screen)) return std::nullopt;
  QRect joined;
  // Card has no meta-object of its own, so the children are filtered by their C++ type.
  for (const QWidget* child : widget->findChildren<QWidget*>()) {
    const auto* card = dynamic_cast<const Card*>(child);
    if (card == nullptr || !card->isVisibleTo(screen)) continue;
    const QRect drawn = card->card_rect();
    joined |= QRect(card->mapTo(screen, drawn.topLeft()), drawn.size());
  }
  if (joined.isEmpty()) return std::nullopt;
  // The far edges are computed from left plus width because QRect::right() is one less. For left
  // 10 and width 100 it returns 109, while the rectangle needs 110.
  return app::ScreenRect{static_cast<float>(joined.left()), static_cast<float>(joined.top()),
                         static_cast<float>(joined.left() + joined.width()),
                         static_cast<float>(joined.top() + joined.height())};
}

// Changes visibility only when it differs, and accepts an empty slot. The comparison is made
// against the parent, so a hidden screen does not make a shown child look hidden.
void set_shown(QWidget* widget, bool shown) {
  if (widget != nullptr && widget->isVisibleTo(widget->parentWidget()) != shown) widget->setVisible(shown);
}

}  // namespace

// Creates the fixed layers first and then fills the slots. The slot widgets are made without a
// parent because set_slot adopts them.
BoardScreen::BoardScreen(Dispatch dispatch, QWidget* parent) : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("board_screen_page"));
  cursors_ = new RemoteCursorsOverlay(this);
  palette_ = new ToolPalette(dispatch_, this);
  upload_notice_ = notice(theme::dark_pill_style(), upload_text_, "upload-notice", this);
  flash_notice_ = notice(theme::error_banner_style(), flash_text_, "flash-notice", this);

  auto* cover = new Box(theme::solid_background_style(palette::kSurfaceFAFAFA), this);
  cover->setObjectName(QStringLiteral("loading-cover"));
  // The cover takes the presses that would reach the board under it.
  cover->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  QLabel* loading = text_label(board_texts::kLoadingBoard, type_scale::kLead, palette::kBodyText, cover);
  loading->setObjectName(QStringLiteral("loading-text"));
  row_layout(cover, 0)->addWidget(loading, 0, Qt::AlignCenter);
  loading_cover_ = cover;

  report_banner_ = banner(message_of(app::msg::ReportStatusDismissed{}), report_text_, "report-banner", dispatch_, this);
  operation_banner_ =
      banner(message_of(app::msg::SaveNoticeExpired{}), operation_text_, "operation-banner", dispatch_, this);
  clock_ = wall_clock_ms;
  // Each set_slot call runs a full placement, which uses the cursors, palette, notices, cover and
  // banners without a null check. Those must exist before this first call. The controls that are
  // still missing at this point are null, and placement skips them.
  video_ = new VideoOverlay(dispatch_);
  set_slot(BoardSlot::Video, video_);
  reactions_ = new ReactionPicker(dispatch_);
  set_slot(BoardSlot::ReactionPicker, reactions_);
  zoom_ = new ZoomControl(dispatch_);
  set_slot(BoardSlot::Zoom, zoom_);
  top_bar_ = new TopBar(dispatch_);
  set_slot(BoardSlot::TopBar, top_bar_);
  board_panels_ = new BoardPanels(dispatch_);
  set_slot(BoardSlot::BoardPanel, board_panels_);
  top_right_ = new TopRightCluster(dispatch_);
  set_slot(BoardSlot::TopRight, top_right_);
  timer_bar_ = new TimerBar(dispatch_);
  set_slot(BoardSlot::TimerBar, timer_bar_);
  voting_ = new VotingOverlaysLayer(dispatch_);
  set_slot(BoardSlot::Voting, voting_);
  report_dialog_ = new ReportDialog(dispatch_);
  set_slot(BoardSlot::ReportDialog, report_dialog_);
  property_toolbar_ = new PropertyToolbar(dispatch_);
  set_slot(BoardSlot::PropertyPanel, property_toolbar_);
  restack();
}

// Takes ownership of the canvas and deletes the previous one. Passing the current canvas again
// does nothing, since otherwise it would be deleted and then used. Null removes the canvas.
void BoardScreen::set_canvas(QWidget* canvas) {
  if (canvas == canvas_) return;
  delete canvas_;
  canvas_ = canvas;
  if (canvas_ != nullptr) {
    canvas_->setParent(this);
    canvas_->setGeometry(rect());
    // setParent hides a widget, so the canvas has to be shown again explicitly.
    canvas_->show();
  }
  // A newly adopted child lands on top of its siblings, so the canvas has to be put back at the
  // bottom.
  restack();
}

// Puts a widget into a slot, takes ownership of it and deletes the one it replaces. Null empties
// the slot. Passing the widget already held returns early, before the delete could destroy it.
void BoardScreen::set_slot(BoardSlot slot, QWidget* widget) {
  QWidget*& held = slots_[static_cast<std::size_t>(slot)];
  if (held == widget) return;
  // A replaced built-in filler is forgotten with the widget.
  const auto forget = [held](auto*& own) {
    if (held != nullptr && static_cast<QWidget*>(own) == held) own = nullptr;
  };
  // The typed pointers are cleared before the delete, because show_state and place_floating treat
  // a non-null pointer as a live widget.
  forget(video_);
  forget(reactions_);
  forget(zoom_);
  forget(top_bar_);
  forget(board_panels_);
  forget(top_right_);
  forget(timer_bar_);
  forget(voting_);
  forget(report_dialog_);
  delete held;
  held = widget;
  if (held != nullptr) held->setParent(this);
  // Visibility comes first, since placement measures only visible cards. Stacking comes last
  // because the adopted widget would otherwise stay above the dialogs.
  show_slots();
  place_layers();
  restack();
}

// Brings the screen in line with the state in one pass. The layer flags are computed first because
// the flyout and notices read layers_ when they decide whether to appear. The child widgets are
// then updated, since their new content can change their size, and placement follows. The property
// toolbar comes after that, with the fresh free area.
void BoardScreen::show_state(const app::AppState& state, const app::BoardScreenInputs& inputs) {
  const app::BoardLayers layers = app::board_layers(state, inputs);
  // The first pass counts as a change even when the flags equal their defaults, so that
  // visibility, positions and stacking are applied at least once.
  const bool layers_changed = first_pass_ || layers != layers_;
  layers_ = layers;
  const bool viewport_changed = inputs.viewport_width != viewport_width_ || inputs.viewport_height != viewport_height_;
  viewport_width_ = inputs.viewport_width;
  viewport_height_ = inputs.viewport_height;

  cursors_->show_snapshot(inputs.snapshot);
  palette_->show_tool(state.board.current_tool);
  show_flyout(state);
  show_notices(inputs);
  show_banners(state);
  // An empty clock_ falls back to the system clock. The time is read once, so the timer bar and
  // the voting layer work with the same moment in a pass.
  const double now_ms = clock_ ? clock_() : wall_clock_ms();
  bool floating_moved = false;
  // The |= operator evaluates its right side even when the flag is already true. With || and the
  // flag on the left, a control after the first one that moved would miss its update.
  if (zoom_ != nullptr) floating_moved |= zoom_->show_state(state, inputs);
  // These controls are hidden until ready_controls is set, so they receive no state before then.
  // The pass that turns the flag on updates them here, before they are shown and measured.
  if (layers_.ready_controls) {
    if (top_bar_ != nullptr) floating_moved |= top_bar_->show_state(state, inputs);
    if (board_panels_ != nullptr) floating_moved |= board_panels_->show_state(state, inputs);
    if (top_right_ != nullptr) floating_moved |= top_right_->show_state(state, inputs);
    if (timer_bar_ != nullptr) timer_bar_->show_state(state, now_ms);
    if (voting_ != nullptr) voting_->show_state(state, now_ms, inputs.snapshot ? inputs.snapshot->elements : nullptr);
  }
  if (reactions_ != nullptr) reactions_->show_state(state, inputs);
  if (video_ != nullptr) video_->show_state(state, video_reader_ ? video_reader_(inputs) : std::nullopt);
  if (report_dialog_ != nullptr && layers_.report_dialog) report_dialog_->show_state(state);
  // When the layers have changed too, place_layers below includes this step, so running it here
  // would repeat the work.
  if (floating_moved && !layers_changed) place_floating();
  if (layers_changed) {
    // Everything between the canvas and the banners lies under the cover until the board is ready.
    const bool under = !layers_.loading_cover;
    set_shown(cursors_, under);
    set_shown(palette_, under);
    set_shown(flyout_, under && flyout_ != nullptr);
    set_shown(loading_cover_, layers_.loading_cover);
    set_shown(upload_notice_, under && upload_shown_.has_value());
    set_shown(flash_notice_, under && flash_shown_.has_value());
    show_slots();
    place_layers();
    restack();
  } else if (viewport_changed) {
    // The notices are positioned from the reported viewport size, which can change without a
    // resize of this widget.
    place_notices();
  }
  // After the bars are placed: the toolbar keeps to the area they leave free.
  show_property_toolbar(state, inputs);
  const bool keyboard_taken = app::board_keyboard_taken(state);
  // Focus returns only on the change from taken to free. Testing the current value alone would
  // pull the focus to the canvas on each pass.
  if (keyboard_taken_ && !keyboard_taken) return_focus_to_canvas();
  keyboard_taken_ = keyboard_taken;
  first_pass_ = false;
}

// Gives the keyboard back to the canvas once nothing else claims it. It does nothing without a
// canvas or while the screen is not visible.
void BoardScreen::return_focus_to_canvas() {
  if (canvas_ == nullptr || !isVisible()) return;
  canvas_->setFocus(Qt::OtherFocusReason);
}

// Gathers what the toolbar needs for its own placement: the canvas size, the area left by the last
// place_floating, and details from the snapshot. Without a snapshot, the font and cell fields keep
// their defaults.
void BoardScreen::show_property_toolbar(const app::AppState& state, const app::BoardScreenInputs& inputs) {
  // Another filler may have taken the slot over.
  if (property_toolbar_ == nullptr || slot(BoardSlot::PropertyPanel) != property_toolbar_) return;
  app::PropertyToolbarInputs panel;
  panel.board_ready = inputs.board_ready;
  panel.playing_media = inputs.playing_media;
  panel.viewport_width = static_cast<float>(canvas_size().width());
  panel.viewport_height = static_cast<float>(canvas_size().height());
  panel.free_area = free_area_;
  if (inputs.snapshot) {
    // The font list is a separate pointer inside the snapshot and may be null even when the
    // snapshot exists.
    if (inputs.snapshot->loading_fonts) panel.loading_fonts = *inputs.snapshot->loading_fonts;
    panel.can_merge_cells = inputs.snapshot->can_merge_cells;
  }
  property_toolbar_->show_state(state, panel);
}

// Applies layers_ to the slots and skips empty ones. The video, reaction picker, zoom and property
// panel also need the loading cover to be gone. The bars follow ready_controls alone, and the
// report dialog follows its own flag, so it can appear while the cover is up.
void BoardScreen::show_slots() {
  const bool under = !layers_.loading_cover;
  set_shown(slot_or_null(slots_, BoardSlot::Video), under);
  set_shown(slot_or_null(slots_, BoardSlot::ReactionPicker), under && layers_.reaction_picker);
  set_shown(slot_or_null(slots_, BoardSlot::Zoom), under);
  set_shown(slot_or_null(slots_, BoardSlot::PropertyPanel), under && layers_.property_panel);
  for (BoardSlot slot : {BoardSlot::TopBar, BoardSlot::BoardPanel, BoardSlot::TopRight, BoardSlot::TimerBar,
                         BoardSlot::Voting}) {
    set_shown(slot_or_null(slots_, slot), layers_.ready_controls);
  }
  set_shown(slot_or_null(slots_, BoardSlot::ReportDialog), layers_.report_dialog);
}

// Keeps the flyout matched to the open tool menu. When the menu changes, the flyout is thrown away
// and built anew; while the same menu stays open, its content is only refreshed. At most one of
// the three content pointers is set, and that one tells which kind of content is inside.
void BoardScreen::show_flyout(const app::AppState& state) {
  const std::optional<std::string>& open = state.board.open_tool_menu;
  if (open != flyout_shown_) {
    flyout_shown_ = open;
    // Deleting the card also deletes the content parented to it, so the three content pointers
    // have to be cleared along with it. They would otherwise be used on the next pass.
    delete flyout_;
    flyout_ = nullptr;
    insert_panel_ = nullptr;
    drawing_panel_ = nullptr;
    options_bar_ = nullptr;
    if (open) {
      QWidget* content = nullptr;
      // The lookup may find no entry, which is why it is checked before icon_picker is read. The
      // icon picker takes precedence, then the drawing tools, and any other id is left to
      // make_tool_options_bar, which may return null.
      const app::PaletteEntry* entry = app::palette_entry(*open, *app::builtin_element_rules());
      if (entry != nullptr && entry->icon_picker) {
        content = insert_panel_ = new InsertPanel(dispatch_);
      } else if (*open == "draw") {
        content = drawing_panel_ = new DrawingToolsPanel(state.board.current_tool, dispatch_);
      } else {
        content = options_bar_ = make_tool_options_bar(*open, state.tool_presets, dispatch_);
      }
      // An entry without options opens no flyout at all.
      if (content != nullptr) {
        flyout_ = new Card(theme::menu_card_style(), this);
        flyout_->setObjectName(QStringLiteral("tool-flyout"));
        mark_as_popup(flyout_);
        flyout_->set_padding(spacing::kLg);
        content->setParent(flyout_);
        flyout_->content()->addWidget(content);
      }
    }
    if (flyout_ != nullptr) {
      // The content gets its state before the flyout is placed, because its size decides the
      // centred position. The options bar needs no call here, as it was just built from the same
      // presets.
      if (insert_panel_ != nullptr) insert_panel_->show_state(state.board);
      if (drawing_panel_ != nullptr) drawing_panel_->show_state(state.board.current_tool, state.tool_presets);
      flyout_->setVisible(!layers_.loading_cover);
      place_flyout();
      // The new card was created on top of its siblings and has to go below the bars and the
      // loading cover.
      restack();
    }
    return;
  }
  if (flyout_ == nullptr) return;
  // The size hint is compared before and after the refresh, so the flyout moves only when its
  // content has grown or shrunk.
  const QSize before = flyout_->sizeHint();
  if (insert_panel_ != nullptr) insert_panel_->show_state(state.board);
  if (drawing_panel_ != nullptr) drawing_panel_->show_state(state.board.current_tool, state.tool_presets);
  if (options_bar_ != nullptr) options_bar_->show_presets(state.tool_presets);
  if (flyout_->sizeHint() != before) place_flyout();
}

// Updates the two notices, touching a widget only when its value differs from the last one shown.
// With uploads running at 40 percent the upload value is 40; with none running it is empty and the
// notice is hidden, whatever upload_percent says.
void BoardScreen::show_notices(const app::BoardScreenInputs& inputs) {
  const std::optional<std::uint32_t> upload =
      inputs.uploads_running > 0 ? std::optional(inputs.upload_percent) : std::nullopt;
  bool moved = false;
  if (upload != upload_shown_) {
    upload_shown_ = upload;
    if (upload) upload_text_->setText(qt_text(app::upload_notice_text(*upload)));
    // The notice stays hidden under the loading cover, but upload_shown_ still records the value.
    // show_state uses that record to reveal the notice when the cover goes away.
    upload_notice_->setVisible(upload.has_value() && !layers_.loading_cover);
    moved = true;
  }
  if (inputs.flash_message != flash_shown_) {
    flash_shown_ = inputs.flash_message;
    if (flash_shown_) flash_text_->setText(qt_text(*flash_shown_));
    flash_notice_->setVisible(flash_shown_.has_value() && !layers_.loading_cover);
    moved = true;
  }
  // A change of text alone also needs a new placement, because the box must be resized to fit it.
  if (moved) place_notices();
}

// Updates the report and operation banners from the state. A report status is held back while the
// report dialog is open and appears when the dialog closes with the status still set.
void BoardScreen::show_banners(const app::AppState& state) {
  std::optional<std::string> report;
  if (state.report.report_status && !state.report.report_dialog_open) {
    report = app::report_status_text(*state.report.report_status);
  }
  if (report != report_shown_) {
    report_shown_ = report;
    if (report) report_text_->setText(qt_text(*report));
    report_banner_->setVisible(report.has_value());
    place_banners();
  }
  const std::optional<app::SaveNotice>& notice = state.board.save_notice;
  const std::optional<std::string> operation =
      notice ? std::optional<std::string>(app::save_notice_text(*notice)) : std::nullopt;
  const bool is_error = notice && app::is_error_notice(*notice);
  // The second test catches a notice that changes between error and non-error while its text stays
  // the same. It applies only while there is a notice, so hiding the banner does not recolour it.
  if (operation != operation_shown_ || (operation && operation_error_shown_ != is_error)) {
    operation_shown_ = operation;
    if (operation) {
      operation_text_->setText(qt_text(*operation));
      if (operation_error_shown_ != is_error) {
        operation_error_shown_ = is_error;
        const app::BannerColors colours = app::operation_banner_colors(is_error);
        set_banner_colours(operation_banner_, operation_text_, colours.text, colours.fill, colours.border);
      }
    }
    // The banner is made visible before it is placed, because place_banners skips hidden cards.
    operation_banner_->setVisible(operation.has_value());
    place_banners();
  }
}

void BoardScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_layers();
}

// Gives the size the board last reported, or the size of this widget while either reported side is
// not positive.
QSizeF BoardScreen::canvas_size() const {
  // Before the first frame the board reports no size; the canvas fills the screen.
  if (viewport_width_ > 0.0F && viewport_height_ > 0.0F) return {viewport_width_, viewport_height_};
  return QSizeF(size());
}

// Fits the full-size layers to the screen and then places the rest. The palette is placed before
// place_floating, which reads its position to work out the left bar.
void BoardScreen::place_layers() {
  const QRect area = rect();
  if (canvas_ != nullptr) canvas_->setGeometry(area);
  cursors_->setGeometry(area);
  loading_cover_->setGeometry(area);
  palette_->adjustSize();
  const QMargins pm = palette_->shadow_margins();
  const int palette_height = palette_->card_rect().height();
  // Centres the visible card and not the shadow around it. With a height of 800, a card of 400 and
  // a top shadow of 8, the widget goes to 200 - 8 = 192 and the card starts at 200.
  palette_->move(static_cast<int>(app::kPaletteMargin) - pm.left(), (height() - palette_height) / 2 - pm.top());
  place_notices();
  place_banners();
  // These slots cover the whole screen and arrange their content themselves. The zoom, the top
  // bars and the board panel are pinned one by one in place_floating.
  for (BoardSlot slot : {BoardSlot::Video, BoardSlot::ReactionPicker, BoardSlot::PropertyPanel, BoardSlot::TimerBar,
                         BoardSlot::Voting, BoardSlot::ReportDialog}) {
    if (QWidget* widget = slot_or_null(slots_, slot)) widget->setGeometry(area);
  }
  place_floating();
}

// Pins the floating controls and derives free_area_ from the space they leave. The top bar is
// placed and measured first, because the top-right cluster has to avoid it. The result then goes
// to the controls that keep inside the free area or clear of the bars, so a change in this order
// would hand them outdated rectangles.
void BoardScreen::place_floating() {
  if (QWidget* zoom = slot_or_null(slots_, BoardSlot::Zoom)) {
    // Pinning at the origin only gives the group its proper size, which the real position below
    // depends on.
    pin_group(zoom, 0, 0);
    QMargins m;
    if (auto* group = dynamic_cast<FloatingGroup*>(zoom)) m = group->shadow_margins();
    // Leaves 16 pixels between the visible card and the screen edges. With a screen width of 1000,
    // a widget width of 120 and a right shadow of 10, x is 874; the widget ends at 994 and its
    // card at 984.
    zoom->move(width() - 16 - zoom->width() + m.right(), height() - 16 - zoom->height() + m.bottom());
  }
  std::vector<app::ScreenRect> top_bars;
  QWidget* top_bar = slot_or_null(slots_, BoardSlot::TopBar);
  if (top_bar != nullptr) pin_group(top_bar, 12, 10);
  // A missing or hidden top bar gives no rectangle, so it takes no space from the free area.
  const std::optional<app::ScreenRect> bar = cards_rect(top_bar, this);
  if (bar) top_bars.push_back(*bar);
  if (QWidget* board_panel = slot_or_null(slots_, BoardSlot::BoardPanel)) {
    // Only the built-in panels can report their own position. Another widget in this slot starts
    // at 12, in line with the top bar.
    const int x = board_panel == board_panels_ ? qRound(board_panels_->panel_x()) : 12;
    pin_group(board_panel, x, qRound(app::kBoardPanelTop));
  }
  if (QWidget* top_right = slot_or_null(slots_, BoardSlot::TopRight)) {
    pin_group(top_right, 0, 0);
    QMargins m;
    if (auto* group = dynamic_cast<FloatingGroup*>(top_right)) m = group->shadow_margins();
    const QWidget* row = top_right->findChild<QWidget*>(QStringLiteral("top-right-row"));
    // The height comes from the row when the cluster has one, so other cards in the cluster do not
    // add to it. The width is that of the whole cluster without its shadows.
    const std::optional<app::ScreenRect> own = cards_rect(row != nullptr ? row : top_right, top_right);
    const app::Size cluster{static_cast<float>(top_right->width() - m.left() - m.right()),
                            own ? app::height_of(*own) : 0.0F};
    // Where the window is too narrow for both, the cluster goes under the top bar rather than over it.
    const app::Point at = app::top_right_cluster_corner(static_cast<float>(width()), cluster,
                                                        bar.value_or(app::ScreenRect{}));
    top_right->move(qRound(at.x) - m.left(), qRound(at.y) - m.top());
    // The row is measured again because the cluster has just moved, and the earlier rectangle was
    // in the cluster's own coordinates rather than the screen's.
    if (const std::optional<app::ScreenRect> shown = cards_rect(row != nullptr ? row : top_right, this)) {
      top_bars.push_back(*shown);
    }
  }
  // card_rect is relative to the palette, so its position is added to get screen coordinates.
  const QRect palette_card = palette_->card_rect().translated(palette_->pos());
  std::optional<app::ScreenRect> left_bar;
  if (palette_->isVisibleTo(this)) {
    left_bar = app::ScreenRect{static_cast<float>(palette_card.left()), static_cast<float>(palette_card.top()),
                               static_cast<float>(palette_card.left() + palette_card.width()),
                               static_cast<float>(palette_card.top() + palette_card.height())};
  }
  const QSizeF canvas = canvas_size();
  free_area_ = app::free_canvas_area(
      app::Size{static_cast<float>(canvas.width()), static_cast<float>(canvas.height())}, top_bars, left_bar);
  // The typed pointers are used because a foreign widget in a slot has no such setters; set_slot
  // nulls them when the control is replaced.
  if (zoom_ != nullptr) zoom_->set_fit_area(free_area_);
  if (reactions_ != nullptr) reactions_->set_free_area(free_area_);
  if (timer_bar_ != nullptr) timer_bar_->set_top_bars(top_bars);
  if (voting_ != nullptr) voting_->set_bars(top_bars, left_bar);
  // Comes last because the flyout is held inside the free_area_ computed above.
  place_flyout();
}

// Places the flyout beside the palette, centred vertically with a padding that depends on which
// menu is open.
void BoardScreen::place_flyout() {
  if (flyout_ == nullptr) return;
  flyout_->adjustSize();
  const QMargins m = flyout_->shadow_margins();
  const app::FlyoutPadding padding = app::flyout_padding(flyout_shown_.value_or(std::string()));
  const auto card_height = static_cast<float>(flyout_->card_rect().height());
  float top = app::centred_top(static_cast<float>(height()), card_height, padding.top, padding.bottom);
  // A tall flyout in a low window keeps clear of the top bar, as far as its height allows.
  if (app::height_of(free_area_) > 0.0F) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. With a free area from 80 to 600, a card of 700 gives bounds of 80 and 80, so it
    // starts at 80 and runs past the bottom.
    top = std::clamp(top, free_area_.min_y, std::max(free_area_.max_y - card_height, free_area_.min_y));
  }
  flyout_->move(static_cast<int>(app::kFlyoutLeft) - m.left(), qRound(top) - m.top());
}

// Sizes and places the notices that are visible. Hidden ones are skipped, so a notice must be made
// visible before this is called.
void BoardScreen::place_notices() {
  const QSizeF canvas = canvas_size();
  const auto w = static_cast<float>(canvas.width());
  const auto h = static_cast<float>(canvas.height());
  if (upload_notice_->isVisibleTo(this)) {
    upload_notice_->adjustSize();
    const app::Point at = app::upload_notice_position(w, h);
    upload_notice_->move(qRound(at.x), qRound(at.y));
  }
  if (flash_notice_->isVisibleTo(this)) {
    flash_notice_->adjustSize();
    const app::Point at = app::flash_message_position(w, h);
    flash_notice_->move(qRound(at.x), qRound(at.y));
  }
}

// Centres each visible banner at the same height, so when both are shown they overlap and restack
// puts the operation banner in front. With a screen width of 1000, a card of 300 and a left shadow
// of 8, the widget goes to 350 - 8 = 342.
void BoardScreen::place_banners() {
  for (Card* card : {report_banner_, operation_banner_}) {
    if (!card->isVisibleTo(this)) continue;
    card->adjustSize();
    const QMargins m = card->shadow_margins();
    const int card_width = card->card_rect().width();
    card->move((width() - card_width) / 2 - m.left(), kBannerTop - m.top());
  }
}

// Rebuilds the whole stacking order. It has to run after a child is added, because Qt puts a new
// child on top of its siblings.
void BoardScreen::restack() {
  // Bottom to top; the canvas stays lowest.
  if (canvas_ != nullptr) canvas_->lower();
  QWidget* order[] = {
      slot_or_null(slots_, BoardSlot::Video),
      cursors_,
      palette_,
      slot_or_null(slots_, BoardSlot::ReactionPicker),
      upload_notice_,
      flash_notice_,
      flyout_,
      slot_or_null(slots_, BoardSlot::Zoom),
      slot_or_null(slots_, BoardSlot::PropertyPanel),
      slot_or_null(slots_, BoardSlot::TopBar),
      // In a narrow window the share cluster sits under the top bar, where an open board panel drops too:
      // the panel, which the user just opened, is drawn over it.
      slot_or_null(slots_, BoardSlot::TopRight),
      slot_or_null(slots_, BoardSlot::BoardPanel),
      slot_or_null(slots_, BoardSlot::TimerBar),
      slot_or_null(slots_, BoardSlot::Voting),
      loading_cover_,
      report_banner_,
      operation_banner_,
      slot_or_null(slots_, BoardSlot::ReportDialog),
  };
  // Each raise puts a layer above the ones raised before it, so the last entry ends on top. Empty
  // slots and a closed flyout are null and are skipped.
  for (QWidget* layer : order) {
    if (layer != nullptr) layer->raise();
  }
}

}  // namespace kavelo::desktop
