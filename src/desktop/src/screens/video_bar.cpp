/*
 * Draws two overlays above the board: the control bar and picture of a video, and the card for
 * picking a reaction. Both take the app state through show_state, compare it with what they last
 * showed, and rebuild or move widgets where something differs; presses leave as messages through
 * dispatch_. For the video, build makes the widgets, place_video sets their geometry and
 * show_picture decides whether the GL view is seen. place_video reads shown_ and bar_, so build
 * must have run first. With a parent widget, the GL view is the layer's sibling, so the layer
 * moves, hides and deletes it itself.
 */
#include "kavelo/desktop/screens/video_bar.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/view/bar_icons.hpp"
#include "kavelo/app/view/board_screen_rules.hpp"
#include "kavelo/app/view/video_view.hpp"
#include "kavelo/app/view/placement_rules.hpp"
#include "kavelo/app/board/media_players.hpp"
#include "kavelo/desktop/board/board_canvas.hpp"
#include "kavelo/desktop/controls/float_slider.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/screens/video_frame_view.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"
#include "quillmere/utils/log.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace theme = app::theme;
namespace palette = app::theme::palette;

// The button is fixed to the size its layout asks for, so in the bar's row the slider alone takes
// up spare width.
StyledButton* bar_button(std::string_view icon, int size, MessageFactory message, const Dispatch& dispatch,
                         QWidget* parent) {
  auto* b = new StyledButton([](theme::ButtonStatus s) { return theme::on_dark_button_style(s); }, dispatch, parent);
  b->set_message(std::move(message));
  row_layout(b, 0, spacing::kXs, spacing::kXs)->addWidget(new IconView(icon, QSize(size, size), Qt::white, b));
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

// Whether pictures can be drawn with GL here, asked of the window system once per process; without GL
// the picture's place stays empty and the fact is logged once.
bool video_frames_have_gl() {
  // The static is set by the first call and kept until the process ends, which is also why the
  // warning cannot repeat.
  static const bool has_gl = [] {
    const bool gl = BoardCanvas::platform_has_gl();
    if (!gl) {
      quillmere::utils::logger("kavelo::desktop").warn("Custom shader primitive is not supported with this renderer.");
    }
    return gl;
  }();
  return has_gl;
}

}  // namespace

VideoOverlay::VideoOverlay(Dispatch dispatch, QWidget* parent) : OverlayLayer(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("video-overlay"));
}

VideoFrameView* VideoOverlay::frame_view() const { return frame_view_.data(); }

VideoOverlay::~VideoOverlay() {
  // The GL view lives in the parent: it goes with the layer.
  delete frame_view_.data();
}

// Brings the widgets in line with the state in three grades: other bar sizes, pause or mute
// rebuild the bar, another box or layer geometry moves things, and the time, slider and frame are
// refreshed on each call that has a video.
void VideoOverlay::show_state(const app::AppState& state, const std::optional<app::VideoView>& video) {
  if (!video) {
    if (frame_ != nullptr) {
      // With GL, frame_ and frame_view_ point at the same widget, so this one delete covers both.
      // slider_ and time_ are children of the bar and go with it, hence all the pointers are
      // cleared together.
      delete frame_.data();
      delete bar_;
      frame_ = nullptr;
      frame_view_ = nullptr;
      bar_ = nullptr;
      slider_ = nullptr;
      time_ = nullptr;
      shown_.reset();
      box_.reset();
      refresh_mask();
    }
    return;
  }
  const app::ScreenBox& box = video->box;
  const app::VideoPlayback& playback = video->playback;
  // The key holds what the bar's widgets are built from. Current time is left out, so playback
  // does not rebuild the bar and the slider survives from one tick to the next.
  const Key key{app::video_bar_sizes(box.height), playback.paused, playback.muted};
  if (!shown_ || !(key == *shown_)) {
    build(key);
    shown_ = key;
    // A new bar has no geometry yet. Forgetting the box forces place_video below, even if the
    // video has not moved.
    box_.reset();
  }
  const float duration = app::video_duration(playback.duration);
  slider_->show_fraction(app::video_progress(state.board.video_seek_pending, playback.current_time, duration));
  time_->setText(qt_text(app::video_time_text(playback.current_time, duration)));
  // The layer's own geometry counts as well as the box: the visible part is worked out from its
  // width and height, and a sibling view is placed relative to its position.
  if (box_ != box || placed_in_ != geometry()) {
    box_ = box;
    placed_in_ = geometry();
    place_video(box);
  }
  has_picture_ = video->frame != nullptr;
  if (frame_view_ != nullptr) frame_view_->show_frame(video->frame, video->frame_generation);
  show_picture();
}

void VideoOverlay::show_picture() {
  if (frame_view_ == nullptr) return;
  // Before the player's first picture the element's poster underneath stays in sight; a hidden layer
  // hides its picture too.
  frame_view_->setVisible(has_picture_ && isVisible() && !frame_view_->geometry().isEmpty());
}

// Qt shows and hides children with their parent, but the GL view may be a sibling. Both events
// therefore pass through show_picture, which reads isVisible() after the base class has handled
// the event.
void VideoOverlay::showEvent(QShowEvent* event) {
  OverlayLayer::showEvent(event);
  show_picture();
}

void VideoOverlay::hideEvent(QHideEvent* event) {
  OverlayLayer::hideEvent(event);
  show_picture();
}

void VideoOverlay::moveEvent(QMoveEvent* event) {
  OverlayLayer::moveEvent(event);
  // A sibling view is placed in the parent's coordinates and does not follow the layer when it
  // moves. box_ is set after build has run, so shown_ and bar_ are valid whenever it holds a
  // value.
  if (box_) place_video(*box_);
}

void VideoOverlay::place_video(const app::ScreenBox& box) {
  const QRect whole(qRound(box.left), qRound(box.top), qRound(box.width), qRound(box.height));
  const app::VideoFramePlace place = app::video_frame_place(box, width(), height());
  const QRect visible(place.left, place.top, place.width, place.height);
  if (frame_view_ != nullptr) {
    const bool beside = frame_view_->parentWidget() != this;
    // The place is worked out in the layer's coordinates. For a sibling it is shifted by the
    // layer's position: with the layer at (0, 40), a place at (100, 50) becomes (100, 90) in the
    // parent.
    frame_view_->setGeometry(beside ? visible.translated(pos()) : visible);
    // This rectangle is in the view's own coordinates and is kept apart from its geometry, so a
    // picture partly outside the layer can be cut off instead of squeezed into the visible part.
    frame_view_->set_picture_rect(
        QRectF(place.picture.left, place.picture.top, place.picture.width, place.picture.height));
    show_picture();
  } else if (frame_ != nullptr) {
    frame_->setGeometry(visible);
  }
  const int bar_height = qRound(shown_->sizes.bar);
  // The bottom edge is rounded as a sum, not from the rounded parts. With top 10.4 and height
  // 100.4 it lies at 111, while the rounded parts would give 110; a bar 40 high then starts at 71.
  bar_->setGeometry(whole.x(), qRound(box.top + box.height) - bar_height, whole.width(), bar_height);
  refresh_mask();
}

// Replaces the bar and, on the first call for a video, makes the picture's widget. Positions are
// left to place_video, and the time and slider values to show_state, which sets them right after.
void VideoOverlay::build(const Key& key) {
  delete bar_;
  // The picture's place, made once per video so that a new bar keeps the picture and its texture;
  // presses on the picture go to the board.
  if (frame_ == nullptr && video_frames_have_gl()) {
    QWidget* host = parentWidget() != nullptr ? parentWidget() : this;
    frame_view_ = new VideoFrameView(host);
    frame_ = frame_view_.data();
    frame_view_->hide();
    // Directly below the layer in the parent's stacking order, so the controls are drawn over the
    // picture.
    if (host != this) frame_view_->stackUnder(this);
  } else if (frame_ == nullptr) {
    frame_ = new QWidget(this);
    frame_->setObjectName(QStringLiteral("video-frame"));
    frame_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    frame_->show();
  }
  bar_ = new Box(theme::solid_background_style(app::kVideoBarFill), this);
  bar_->setObjectName(QStringLiteral("video-bar"));
  // The press area under the controls: a press on the bar's empty parts stops here.
  auto* press = new PressArea(message_of(app::msg::Tick{}), dispatch_, bar_);
  press->setObjectName(QStringLiteral("video-bar-press"));
  row_layout(bar_, 0)->addWidget(press);
  QBoxLayout* row = row_layout(press, qRound(key.sizes.spacing));
  row->setAlignment(Qt::AlignVCenter);
  const int icon = qRound(key.sizes.icon);
  // The play button shows what a press will do, so a paused video gets the play icon. The sound
  // button further down shows the present state instead: a muted video gets the muted icon.
  StyledButton* play = bar_button(key.paused ? app::bar_icons::kPlay : app::bar_icons::kPause, icon,
                                  message_of(app::msg::ToggleVideoPause{}), dispatch_, press);
  play->setObjectName(QStringLiteral("video-play"));
  row->addWidget(play);
  slider_ = new FloatSlider(value_message_of<app::msg::VideoSeekDragged, float>(),
                            message_of(app::msg::VideoSeekReleased{}), dispatch_, press);
  slider_->setObjectName(QStringLiteral("video-slider"));
  slider_->setFixedHeight(16);
  row->addWidget(slider_, 1);
  time_ = text_label("", qRound(key.sizes.text), palette::kWhite, press);
  time_->setObjectName(QStringLiteral("video-time"));
  row->addWidget(time_);
  StyledButton* sound = bar_button(key.muted ? app::bar_icons::kMuted : app::bar_icons::kSound, icon,
                                   message_of(app::msg::ToggleVideoMute{}), dispatch_, press);
  sound->setObjectName(QStringLiteral("video-sound"));
  row->addWidget(sound);
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  bar_->show();
}

ReactionPicker::ReactionPicker(Dispatch dispatch, QWidget* parent)
    : OverlayLayer(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("reaction-picker"));
}

// The card is built once when a target appears and kept while there is one; later calls can only
// move it. Without a target or a snapshot it is deleted, as its place cannot be worked out.
void ReactionPicker::show_state(const app::AppState& state, const app::BoardScreenInputs& inputs) {
  const app::BoardSnapshot* snapshot = inputs.snapshot.get();
  if (!state.board.reaction_target || snapshot == nullptr) {
    if (card_ != nullptr) {
      delete card_;
      card_ = nullptr;
      at_.reset();
      refresh_mask();
    }
    return;
  }
  if (card_ == nullptr) {
    card_ = new Card(theme::menu_card_style(), this);
    card_->setObjectName(QStringLiteral("reaction-card"));
    card_->set_padding(spacing::kSm);
    auto* row = new QWidget(card_);
    QBoxLayout* line = row_layout(row, spacing::k2xs);
    for (const app::Reaction& reaction : app::sticker_reactions()) {
      auto* b = new StyledButton(
          [](theme::ButtonStatus s) { return theme::hover_button_style(theme::kGreyHoverButton, s); }, dispatch_, row);
      b->set_message(message_of(app::msg::ReactionPicked{std::string(reaction.name)}));
      b->setObjectName(QStringLiteral("reaction"));
      b->setToolTip(QString());
      row_layout(b, 0, spacing::kSm, spacing::kSm)->addWidget(new IconView(reaction.svg, QSize(28, 28), Qt::white, b));
      line->addWidget(b);
    }
    card_->content()->addWidget(row);
    // The layouts must be settled before adjustSize, because card_rect() is read below to keep the
    // card inside the free area.
    settle_layouts(card_);
    card_->adjustSize();
    card_->show();
    at_.reset();
  }
  const app::BoardCamera camera{snapshot->camera_x, snapshot->camera_y, snapshot->zoom, snapshot->viewport_width,
                                snapshot->viewport_height};
  app::Point at = app::reaction_picker_position(camera, state.board.reaction_target->position,
                                                inputs.viewport_width, inputs.viewport_height);
  if (free_area_) {
    const QRect drawn = card_->card_rect();
    // Clamped by the drawn card, not by the widget, whose margins hold the shadow.
    at = app::keep_in_area(at, app::Size{static_cast<float>(drawn.width()), static_cast<float>(drawn.height())},
                           *free_area_);
  }
  if (at != at_) {
    at_ = at;
    // at is the corner of the drawn card, while move() places the widget with its shadow. With
    // at.x = 100 and a left margin of 20, the widget goes to 80.
    const QMargins m = card_->shadow_margins();
    card_->move(qRound(at.x) - m.left(), qRound(at.y) - m.top());
    refresh_mask();
  }
}

// The corner of the drawn card in the layer's coordinates, without the shadow. With no card it is
// the point (0, 0).
QPoint ReactionPicker::card_position() const {
  if (card_ == nullptr) return {};
  return card_->pos() + card_->card_rect().topLeft();
}

}  // namespace kavelo::desktop
