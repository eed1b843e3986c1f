// The board canvas. The size and cursor rules run anywhere; the GL cases run under xvfb-run on the X
// platform with QT_SCALE_FACTOR=1.25 (ctest's desktop_canvas_under_x) and are skipped elsewhere.

#include "kavelo/desktop/board/board_canvas.hpp"

#include <vector>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/support/grab.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_host_frame.hpp"
#include "kavelo/app/board/board_loader.hpp"
#include "kavelo/app/board/board_snapshot.hpp"
#include "kavelo/desktop/shell/input_filter.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/gpu/readback.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::desktop {
namespace {

using nlohmann::json;

TEST(BoardTargetSize, RoundsHalfAwayFromZeroAndNeverGoesBelowOne) {
  struct Case {
    const char* name;
    double width;
    double height;
    double ratio;
    std::uint32_t out_width;
    std::uint32_t out_height;
  };
  const Case cases[] = {
      {"1.5 × 801 × 601", 801, 601, 1.5, 1202, 902},
      {"0 × 0", 0, 0, 1.0, 1, 1},
      {"640 × 480 at 1.25", 640, 480, 1.25, 800, 600},
      {"fractional ratio", 333, 10, 1.1, 366, 11},
      {"huge", 1e12, 1, 1.0, 4294967295u, 1},
  };
  for (const auto& c : cases) {
    const auto [w, h] = board_target_size(c.width, c.height, c.ratio);
    EXPECT_EQ(w, c.out_width) << c.name;
    EXPECT_EQ(h, c.out_height) << c.name;
  }
}

bool under_x() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

json shape(std::uint64_t id, float x, float y, float w, float h, const char* color) {
  return json{{"id", id},
              {"components",
               json::array({json{{"type", "entity_type"}, {"entity_type", "shape"}},
                            json{{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
                            json{{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", w}, {"height", h}},
                            json{{"type", "shape-element.fill"}, {"color", color}},
                            json{{"type", "bounds"}, {"min", {-w / 2, -h / 2}}, {"max", {w / 2, h / 2}}}})}};
}

// A board of two filled shapes on a white background, read from a snapshot file (no connection).
app::BoardSource fixture_source() {
  app::BoardSource source;
  source.grid_type = "none";
  source.background_color = "#ffffff";
  source.saved_view = app::BoardView{0, 0, 1};
  source.state = json{{"entities", json::array({shape(4294967297, -120, 0, 160, 120, "#e53935"),
                                                 shape(4294967298, 140, 40, 120, 120, "#1e88e5")})}};
  return source;
}

// The canvas with the program's own frame step: the board host builds the waiting source through the real
// loader on the canvas's device at the first frame.
class CanvasUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!under_x()) GTEST_SKIP() << "needs an X display with GL";
    slots_.active_board_id = "fixture";
    slots_.board_loader = app::real_board_loader(&clock_);
  }
  void TearDown() override {
    if (canvas_) {
      // The engine's GL objects go while the canvas's context is current.
      canvas_->makeCurrent();
      slots_.board_image.reset();
      slots_.board_registry.clear();
      canvas_->doneCurrent();
      delete canvas_;
    }
  }

  void give_source() {
    ASSERT_TRUE(shared_.begin_prefetch("fixture"));
    shared_.end_prefetch("fixture", fixture_source());
  }

  BoardCanvas& make_canvas() {
    canvas_ = new BoardCanvas(nullptr, recorder_.dispatch(), slots_, shared_);
    canvas_->resize(640, 480);
    canvas_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(canvas_));
    return *canvas_;
  }

  static GLenum gl_error(BoardCanvas& canvas) {
    canvas.makeCurrent();
    const GLenum error = QOpenGLContext::currentContext()->functions()->glGetError();
    canvas.doneCurrent();
    return error;
  }

  // The published image's texture, read back.
  quillmere::gpu::Result<quillmere::gpu::TextureReadback> shown_target(BoardCanvas& canvas) {
    canvas.makeCurrent();
    const auto* entry = slots_.board_image ? slots_.board_image->entry(0) : nullptr;
    EXPECT_NE(entry, nullptr);
    auto view = std::get<std::shared_ptr<quillmere::gpu::TextureView>>(entry->resource);
    auto result = quillmere::gpu::read_texture(*canvas.device(), view->texture());
    canvas.doneCurrent();
    return result;
  }

  quillmere::utils::ManualClock clock_{1'700'000'000'000};
  test::RecordingDispatch recorder_;
  app::UiThreadSlots slots_;
  app::SharedBoardState shared_;
  BoardCanvas* canvas_ = nullptr;
};

TEST_F(CanvasUnderX, AScaledCanvasAsksForItsPhysicalSize) {
  auto& canvas = make_canvas();
  (void)canvas.grabFramebuffer();
  ASSERT_TRUE(canvas.gpu_ready());
  EXPECT_DOUBLE_EQ(canvas.devicePixelRatioF(), 1.25);
  ASSERT_TRUE(canvas.last_request());
  EXPECT_EQ(canvas.last_request()->width, 800u);
  EXPECT_EQ(canvas.last_request()->height, 600u);
  EXPECT_FLOAT_EQ(canvas.last_request()->scale_factor, 1.25f);
  EXPECT_EQ(canvas.last_request()->board_id, "fixture");
}

TEST_F(CanvasUnderX, BeforeTheFirstFrameNothingIsDrawnAndNoErrorRaised) {
  auto& canvas = make_canvas();  // no source has arrived: the board is not built yet
  const QImage image = canvas.grabFramebuffer();
  ASSERT_TRUE(canvas.last_request());
  EXPECT_FALSE(slots_.board_image);
  EXPECT_EQ(gl_error(canvas), static_cast<GLenum>(GL_NO_ERROR));
  // Nothing was drawn over what the widget's framebuffer held: it is one colour throughout.
  const QRgb corner = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 25) {
    for (int x = 0; x < image.width(); x += 25) ASSERT_EQ(image.pixel(x, y), corner) << x << "," << y;
  }
}

TEST_F(CanvasUnderX, WithoutAnActiveBoardNothingRuns) {
  slots_.active_board_id.reset();
  give_source();
  auto& canvas = make_canvas();
  (void)canvas.grabFramebuffer();
  EXPECT_FALSE(canvas.last_request());
  EXPECT_TRUE(slots_.board_registry.empty());
  EXPECT_TRUE(shared_.has_prefetched_source("fixture")) << "the source still waits";
}

TEST_F(CanvasUnderX, AFixtureBoardMatchesItsGolden) {
  give_source();
  auto& canvas = make_canvas();
  (void)canvas.grabFramebuffer();  // the first frame starts the view
  const QImage image = canvas.grabFramebuffer();
  EXPECT_EQ(gl_error(canvas), static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_EQ(image.width(), 800);
  ASSERT_EQ(image.height(), 600);
  // The window shows the bytes the sRGB target holds: sampling decodes them, the pass encodes them again.
  auto stored = shown_target(canvas);
  ASSERT_TRUE(stored) << stored.error().message;
  const auto stored_pixel = [&](int x, int y) {
    const auto* texel = reinterpret_cast<const std::uint8_t*>(stored->bytes.data()) + (y * stored->width + x) * 4;
    return qRgb(texel[0], texel[1], texel[2]);
  };
  // The red shape left of the centre, the blue one right of it and below, white around; the same rows on
  // screen as in the target (flipped once).
  for (const auto& [x, y] : {std::pair{250, 300}, std::pair{575, 350}, std::pair{20, 20}, std::pair{250, 240}}) {
    const QRgb shown = image.pixel(x, y);
    const QRgb held = stored_pixel(x, y);
    EXPECT_NEAR(qRed(shown), qRed(held), 1) << x << "," << y;
    EXPECT_NEAR(qGreen(shown), qGreen(held), 1) << x << "," << y;
    EXPECT_NEAR(qBlue(shown), qBlue(held), 1) << x << "," << y;
  }
  // On screen the fills are the colours the board names, encoded once (#e53935 and #1e88e5).
  const auto expect_colour = [&](int x, int y, QRgb want) {
    const QRgb shown = image.pixel(x, y);
    EXPECT_NEAR(qRed(shown), qRed(want), 2) << x << "," << y;
    EXPECT_NEAR(qGreen(shown), qGreen(want), 2) << x << "," << y;
    EXPECT_NEAR(qBlue(shown), qBlue(want), 2) << x << "," << y;
  };
  expect_colour(250, 300, qRgb(0xe5, 0x39, 0x35));
  expect_colour(575, 350, qRgb(0x1e, 0x88, 0xe5));
  EXPECT_EQ(image.pixel(20, 20), qRgb(255, 255, 255));
  const auto result = test::compare_with_golden(image, QStringLiteral("board_canvas_fixture"), 8);
  EXPECT_TRUE(result.matches) << result.message.toStdString();
}

TEST_F(CanvasUnderX, SyntheticMouseEventsReachTheBoardHost) {
  give_source();
  auto& canvas = make_canvas();
  (void)canvas.grabFramebuffer();
  ASSERT_TRUE(slots_.board_registry.contains("fixture"));
  auto& board = *slots_.board_registry.at("fixture");
  QTest::mouseMove(&canvas, QPoint(100, 120));
  QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(110, 130));
  const auto& input = board.engine->input;
  EXPECT_NEAR(input.screen_position.x, 110.0f, 0.5f);
  EXPECT_NEAR(input.screen_position.y, 130.0f, 0.5f);
  EXPECT_TRUE(input.pressed_buttons.contains(0));
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(110, 130));
  EXPECT_FALSE(board.engine->input.pressed_buttons.contains(0));
  ASSERT_GE(board.recent_input.size(), 2u);
  const auto* released = std::get_if<quillmere::renderer::board_input::Pointer>(&board.recent_input.back());
  ASSERT_NE(released, nullptr);
  EXPECT_EQ(released->phase, quillmere::renderer::PointerPhase::up);
  ASSERT_GE(recorder_.size(), 1u);
  EXPECT_TRUE(app::holds_alternative<app::msg::OverlaysClosed>(recorder_.at(0)));
}

TEST_F(CanvasUnderX, ShortcutsAreLeftForOthersAndBoardKeysAreTaken) {
  give_source();
  auto& canvas = make_canvas();
  (void)canvas.grabFramebuffer();
  auto& board = *slots_.board_registry.at("fixture");
  QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, 52, 0, 0, QStringLiteral("\x1a"));
  QCoreApplication::sendEvent(&canvas, &undo);
  EXPECT_FALSE(undo.isAccepted());
  ASSERT_EQ(recorder_.size(), 1u);
  EXPECT_TRUE(app::holds_alternative<app::msg::Undo>(recorder_.at(0)));
  const auto before = board.recent_input.size();
  QKeyEvent arrow(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(&canvas, &arrow);
  EXPECT_TRUE(arrow.isAccepted());
  ASSERT_EQ(board.recent_input.size(), before + 1);
  EXPECT_EQ(std::get<quillmere::renderer::board_input::Key>(board.recent_input.back()).code, "ArrowLeft");
}

// Tab with the canvas focused: the window's focus key, unless the board takes it (a table cell selected or
// a text being edited), when it reaches the board and the focus stays on the canvas.
TEST_F(CanvasUnderX, TabStaysOnTheBoardWhileACellIsSelectedOrATextEdited) {
  // Kept until the end: the canvas is deleted by the fixture, after its GL objects.
  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  auto* field = new QLineEdit;
  layout->addWidget(field);
  canvas_ = new BoardCanvas(nullptr, recorder_.dispatch(), slots_, shared_);
  canvas_->setMinimumSize(320, 240);
  layout->addWidget(canvas_);
  InputFilter filter(recorder_.dispatch());
  filter.set_window(window);
  qApp->installEventFilter(&filter);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  struct Case {
    const char* name;
    bool cell_selected;
    bool editing;
    bool board_takes_tab;
  };
  const Case cases[] = {
      {"a selected cell", true, false, true},
      {"a text being edited", false, true, true},
      {"neither", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto snapshot = std::make_shared<app::BoardSnapshot>();
    snapshot->table_cell_selected = c.cell_selected;
    snapshot->text_editing = c.editing;
    slots_.board_snapshot = snapshot;
    canvas_->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas_->hasFocus(); }));
    const std::size_t start = recorder_.size();
    for (const bool shift : {false, true}) {
      QTest::keyClick(window->windowHandle(), shift ? Qt::Key_Backtab : Qt::Key_Tab, shift ? Qt::ShiftModifier : Qt::NoModifier);
    }
    bool focus_messages = false;
    for (std::size_t i = start; i < recorder_.size(); ++i) {
      focus_messages = focus_messages || app::holds_alternative<app::msg::FocusNext>(recorder_.at(i)) ||
                       app::holds_alternative<app::msg::FocusPrevious>(recorder_.at(i));
    }
    EXPECT_EQ(focus_messages, !c.board_takes_tab);
    if (c.board_takes_tab) {
      EXPECT_TRUE(canvas_->hasFocus()) << "Tab went to the board";
    }
  }
  qApp->removeEventFilter(&filter);
  canvas_->setParent(nullptr);
  delete window;
}

}  // namespace
}  // namespace kavelo::desktop
