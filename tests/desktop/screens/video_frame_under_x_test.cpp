// The video's picture in a real X window on GL (Mesa llvmpipe under xvfb-run, ctest's desktop_video_under_x):
// where it sits, what it shows, and where presses on it and on its bar go. Skipped on the offscreen platform.

#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/board/media_players.hpp"
#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/desktop/controls/float_slider.hpp"
#include "kavelo/desktop/gpu/video_blit.hpp"
#include "kavelo/desktop/screens/board_screen.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/screens/video_bar.hpp"
#include "kavelo/desktop/screens/video_frame_view.hpp"

namespace kavelo::desktop {
namespace {

// The platform plugin is called "xcb" when Qt runs on X.
bool video_under_x() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

// The board canvas's stand-in: it counts the presses that reach it.
class PressCountingCanvas : public QWidget {
 public:
  // `last` is in the canvas's own coordinates, which equal the window's here because the screen
  // fills the window from its top left corner.
  int presses = 0;
  QPoint last;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    last = event->position().toPoint();
  }
};

// A canvas drawn with GL, as the board's is: one flat grey.
class GreyGlCanvas : public QOpenGLWidget {
 protected:
  // Qt makes the widget's context current before it calls this, so the current context is the one
  // to draw with. Half of 255 is 127.5, which the GL canvas test reads back as 128.
  void paintGL() override {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glClearColor(0.5F, 0.5F, 0.5F, 1.0F);
    gl->glClear(GL_COLOR_BUFFER_BIT);
  }
};

// Four pixels of four bytes each, red, green, blue, alpha, row by row from the top: red and green,
// then blue and white. Every quarter of the stretched picture has a colour of its own, so a shift
// or a flip shows up as a wrong colour.
std::shared_ptr<const app::VideoFrame> video_quarters() {
  app::VideoFrame frame;
  frame.width = 2;
  frame.height = 2;
  frame.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  return std::make_shared<const app::VideoFrame>(std::move(frame));
}

// Holds a window with a board screen, a canvas and one video. A test edits `video_` and calls
// `show`; the screen gets the video through the reader set in SetUp, so an edit has no effect
// until then. The checks use two sources: the view's own numbers, such as geometry and paint
// count, and the pixels read back from the display.
class VideoUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also skips the test body, but TearDown still runs, with `window_` empty.
    if (!video_under_x()) GTEST_SKIP() << "needs an X display with GL";
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 640);
    screen_ = new BoardScreen(recorder_.dispatch(), window_.get());
    screen_->setGeometry(0, 0, 900, 640);
    canvas_ = new PressCountingCanvas;
    canvas_->setAutoFillBackground(true);
    screen_->set_canvas(canvas_);
    // The reader returns a copy of `video_` as it stands at the time of the call. It captures the
    // fixture, so the screen must not outlive it.
    screen_->set_video_reader([this](const app::BoardScreenInputs&) { return video_; });
    video_ = app::VideoView{};
    // Left, top, width and height: the picture spans x 120 to 520 and y 80 to 320.
    video_->box = {120.0F, 80.0F, 400.0F, 240.0F};
    video_->playback.entity = 7;
    video_->playback.duration = 10.0F;
    video_->playback.current_time = 2.0F;
    video_->frame = video_quarters();
    // The count goes with the picture; a test that swaps the picture raises the count as well.
    video_->frame_generation = 1;
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  // Deletes the screen with its parent window while `video_`, which the reader uses, still exists.
  // Left to the members' own destruction, `video_` would go first, as it is declared last.
  void TearDown() override { window_.reset(); }

  // Makes state and inputs afresh on each call, so it can be called again after a change to
  // `video_`. The viewport has the size of the window, which lets the tests read box coordinates
  // as window pixels.
  void show() {
    app::AppState state = test::signed_in_state();
    app::OpenTab tab;
    tab.board_id = "board-1";
    state.session.tabs.push_back(tab);
    state.session.active_tab = 1;
    app::BoardScreenInputs inputs;
    inputs.board_ready = true;
    inputs.viewport_width = 900.0F;
    inputs.viewport_height = 640.0F;
    auto snapshot = std::make_shared<app::BoardSnapshot>();
    snapshot->viewport_width = 900.0F;
    snapshot->viewport_height = 640.0F;
    inputs.snapshot = snapshot;
    screen_->show_state(state, inputs);
    test::settle();
  }
  // Can be nullptr, so the tests assert on it before use.
  VideoFrameView* view() const { return screen_->video_overlay()->frame_view(); }
  // What the X server shows of the window.
  QImage on_screen() const {
    // RGB32 drops the alpha, so a pixel compares equal to an opaque QColor.
    return window_->screen()->grabWindow(window_->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  bool painted_since(std::uint64_t paints) {
    // Waits up to five seconds with events running, and is false if the view never appears or its
    // count does not pass `paints`. With 0 it waits for the first paint.
    return QTest::qWaitFor([&] { return view() != nullptr && view()->paints() > paints; }, 5000);
  }
  void click(QPoint at) {
    // The press goes to the native window, not to a chosen widget, so Qt itself decides which
    // widget under the point receives it. That is what the press test depends on.
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, at);
    test::settle();
  }
  // Looks through the whole record, as one press may be followed by other messages. It tells that
  // a T was sent at some time, not that it was the latest.
  template <typename T>
  bool sent() const {
    for (std::size_t i = 0; i < recorder_.size(); ++i) {
      if (app::get_if<T>(&recorder_.at(i)) != nullptr) return true;
    }
    return false;
  }

  test::RecordingDispatch recorder_;
  std::unique_ptr<QWidget> window_;
  BoardScreen* screen_ = nullptr;
  PressCountingCanvas* canvas_ = nullptr;
  std::optional<app::VideoView> video_;
};

QColor video_pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

TEST_F(VideoUnderX, ThePictureSitsOnTheBoxShowsTheFrameAndMovesWithIt) {
  show();
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(view()->isVisible());
  EXPECT_EQ(view()->geometry(), QRect(120, 80, 400, 240));
  ASSERT_TRUE(painted_since(0));
  ASSERT_TRUE(view()->gpu_ready());
  // Red at the top left, green at the top right, blue above the bar, which covers the bottom 26 pixels.
  ASSERT_TRUE(QTest::qWaitFor([&] { return video_pixel(on_screen(), 130, 90) == QColor(255, 0, 0); }, 5000))
      << "shown " << video_pixel(on_screen(), 130, 90).name().toStdString();
  const QImage first = on_screen();
  EXPECT_EQ(video_pixel(first, 510, 90), QColor(0, 255, 0));
  EXPECT_EQ(video_pixel(first, 130, 285), QColor(0, 0, 255));
  first.save(QStringLiteral(KAVELO_TEST_OUTPUT_DIR "/desktop/video_frame_under_x.png"));

  // The view moved: the picture follows the box.
  video_->box = {200.0F, 150.0F, 400.0F, 240.0F};
  show();
  EXPECT_EQ(view()->geometry(), QRect(200, 150, 400, 240));
  ASSERT_TRUE(QTest::qWaitFor([&] { return video_pixel(on_screen(), 210, 160) == QColor(255, 0, 0); }, 5000));
  // The old box ended at x 520, so green at 590 can only come from the picture at its new place.
  EXPECT_EQ(video_pixel(on_screen(), 590, 160), QColor(0, 255, 0));

  // A new picture of the same count is not taken; a new count is.
  const std::uint64_t uploads = view()->blit_state()->uploads;
  app::VideoFrame white;
  white.width = 1;
  white.height = 1;
  white.pixels = {255, 255, 255, 255};
  video_->frame = std::make_shared<const app::VideoFrame>(white);
  video_->frame_generation = 2;
  show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return video_pixel(on_screen(), 210, 160) == QColor(255, 255, 255); }, 5000));
  EXPECT_EQ(view()->blit_state()->uploads, uploads + 1);
}

TEST_F(VideoUnderX, ThePictureShowsOverACanvasDrawnWithGl) {
  auto* gl_canvas = new GreyGlCanvas;
  screen_->set_canvas(gl_canvas);
  // The counting canvas is no longer the screen's canvas, so the pointer is cleared.
  canvas_ = nullptr;
  show();
  ASSERT_NE(view(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return video_pixel(on_screen(), 130, 90) == QColor(255, 0, 0); }, 5000));
  EXPECT_EQ(video_pixel(on_screen(), 510, 90), QColor(0, 255, 0));
  // The point 700, 400 lies outside the box on both axes.
  EXPECT_EQ(video_pixel(on_screen(), 700, 400), QColor(128, 128, 128)) << "the canvas beside the picture";
}

TEST_F(VideoUnderX, APartlyHiddenBoxKeepsThePicturesPlaceAndSize) {
  // Half the box lies left of the window: the view covers the visible half, which shows the right half
  // of the picture (green at the top).
  video_->box = {-200.0F, 80.0F, 400.0F, 240.0F};
  show();
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->geometry(), QRect(0, 80, 200, 240));
  // In the view's own coordinates: the picture starts 200 pixels left of the view and keeps its
  // full width of 400. Screen x 190 is thus 390 pixels into the picture.
  EXPECT_EQ(view()->picture_rect(), QRectF(-200, 0, 400, 240));
  ASSERT_TRUE(QTest::qWaitFor([&] { return video_pixel(on_screen(), 190, 90) == QColor(0, 255, 0); }, 5000));
}

TEST_F(VideoUnderX, BeforeThePlayersFirstPictureThePosterStaysInSight) {
  video_->frame.reset();
  // No picture and a count of 0 stand for a player that has not delivered yet. The view exists but
  // is hidden, while the bar can already be used.
  video_->frame_generation = 0;
  show();
  ASSERT_NE(view(), nullptr);
  EXPECT_FALSE(view()->isVisible());
  ASSERT_NE(screen_->video_overlay()->bar(), nullptr);
  EXPECT_TRUE(screen_->video_overlay()->bar()->isVisible());
}

TEST_F(VideoUnderX, PressesOnThePictureReachTheCanvasAndTheBarSendsItsMessages) {
  show();
  ASSERT_NE(view(), nullptr);
  ASSERT_TRUE(painted_since(0));
  click(QPoint(300, 150));
  // The press falls inside the picture, at 180, 70 from its corner, and still arrives at the
  // canvas with its window position.
  EXPECT_EQ(canvas_->presses, 1);
  EXPECT_EQ(canvas_->last, QPoint(300, 150));

  VideoOverlay* overlay = screen_->video_overlay();
  const auto centre_of = [&](const char* name) {
    QWidget* widget = overlay->findChild<QWidget*>(QString::fromLatin1(name));
    // An ASSERT cannot be used in a lambda that returns a value, so a missing widget is reported
    // here and gives the point 0, 0.
    EXPECT_NE(widget, nullptr) << name;
    return widget == nullptr ? QPoint() : widget->mapTo(window_.get(), widget->rect().center());
  };
  click(centre_of("video-play"));
  EXPECT_TRUE(sent<app::msg::ToggleVideoPause>());
  click(centre_of("video-sound"));
  EXPECT_TRUE(sent<app::msg::ToggleVideoMute>());
  const QPoint slider = centre_of("video-slider");
  // Press and release are sent apart, as the slider has one message for the drag and another for
  // letting go.
  QTest::mousePress(window_->windowHandle(), Qt::LeftButton, {}, slider);
  QTest::mouseRelease(window_->windowHandle(), Qt::LeftButton, {}, slider);
  test::settle();
  EXPECT_TRUE(sent<app::msg::VideoSeekDragged>());
  EXPECT_TRUE(sent<app::msg::VideoSeekReleased>());
  // Still the one press from the start of the test.
  EXPECT_EQ(canvas_->presses, 1) << "presses on the bar stay on the bar";
}

}  // namespace
}  // namespace kavelo::desktop
