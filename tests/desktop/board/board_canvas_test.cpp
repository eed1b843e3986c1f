// The board canvas. The size and cursor rules run anywhere; the GL cases run under xvfb-run on the X
// platform with QT_SCALE_FACTOR=1.25 (ctest's desktop_canvas_under_x) and are skipped elsewhere.

#include "kavelo/desktop/board/board_canvas.hpp"

#include <vector>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/support/grab.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/board/board_engine.hpp"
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

// A board of two filled shapes on a white background, built on the canvas's device at its first frame and
// registered as the active board, drawn into an sRGB target of the requested size.
struct FixtureBoardStep {
  app::UiThreadSlots& slots;
  quillmere::utils::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<quillmere::gpu::Texture> target;
  std::shared_ptr<quillmere::gpu::Device> device;
  int frames = 0;
  bool draw = true;

  static json shape(std::uint64_t id, float x, float y, float w, float h, const char* color) {
    return json{{"type", "spawn"},
                {"entity", id},
                {"components",
                 json::array({json{{"type", "entity_type"}, {"entity_type", "shape"}},
                              json{{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
                              json{{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", w}, {"height", h}},
                              json{{"type", "shape-element.fill"}, {"color", color}},
                              json{{"type", "bounds"}, {"min", {-w / 2, -h / 2}}, {"max", {w / 2, h / 2}}}})}};
  }

  std::shared_ptr<const quillmere::gpu::Texture> operator()(const std::shared_ptr<quillmere::gpu::Device>& device,
                                                            const BoardFrameRequest& request) {
    ++frames;
    this->device = device;
    if (!draw) return nullptr;
    auto& registry = slots.board_registry;
    if (!registry.contains(request.board_id)) {
      auto commands = quillmere::core::world_commands_from_json(
          json::array({shape(4294967297, -120, 0, 160, 120, "#e53935"), shape(4294967298, 140, 40, 120, 120, "#1e88e5")}));
      EXPECT_TRUE(commands) << (commands ? "" : commands.error());
      app::BoardEngineOptions options;
      options.device = device;
      options.clock = &clock;
      auto engine = app::build_board_engine(std::move(*commands), "none", "#ffffff", app::BoardView{0, 0, 1},
                                            std::move(options));
      auto board = std::make_unique<app::BoardInstance>(request.board_id);
      board->engine = std::move(engine.host);
      registry.emplace(request.board_id, std::move(board));
    }
    auto& host = *registry.at(request.board_id)->engine;
    if (!target || target->width() != request.width || target->height() != request.height) {
      using namespace quillmere::gpu;
      auto made = device->create_texture({"board_offscreen", {request.width, request.height, 1}, 1, 1,
                                          TextureDimension::d2, TextureFormat::rgba8unorm_srgb,
                                          TextureUsage::render_attachment | TextureUsage::texture_binding |
                                              TextureUsage::copy_src});
      EXPECT_TRUE(made);
      target = *made;
    }
    host.resize(static_cast<std::uint32_t>(request.width / request.scale_factor),
                static_cast<std::uint32_t>(request.height / request.scale_factor), request.scale_factor, request.width,
                request.height);
    auto view = target->create_view();
    host.update(*view, request.width, request.height);
    return target;
  }
};

class CanvasUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!under_x()) GTEST_SKIP() << "needs an X display with GL";
    slots_.active_board_id = "fixture";
  }
  void TearDown() override {
    if (canvas_) {
      // The engine's GL objects go while the canvas's context is current.
      canvas_->makeCurrent();
      slots_.board_registry.clear();
      step_->target.reset();
      step_->device.reset();
      canvas_->doneCurrent();
      delete canvas_;
    }
  }

  BoardCanvas& make_canvas() {
    step_ = std::make_shared<FixtureBoardStep>(FixtureBoardStep{slots_});
    auto step = step_;
    canvas_ = new BoardCanvas(nullptr, recorder_.dispatch(), slots_, shared_,
                              [step](const auto& device, const auto& request) { return (*step)(device, request); });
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

  test::RecordingDispatch recorder_;
  app::UiThreadSlots slots_;
  app::SharedBoardState shared_;
  std::shared_ptr<FixtureBoardStep> step_;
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
  auto& canvas = make_canvas();
  step_->draw = false;
  const QImage image = canvas.grabFramebuffer();
  EXPECT_GE(step_->frames, 1);
  EXPECT_EQ(gl_error(canvas), static_cast<GLenum>(GL_NO_ERROR));
  // Nothing was drawn over what the widget's framebuffer held: it is one colour throughout.
  const QRgb corner = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 25) {
    for (int x = 0; x < image.width(); x += 25) ASSERT_EQ(image.pixel(x, y), corner) << x << "," << y;
  }
}

TEST_F(CanvasUnderX, WithoutAnActiveBoardNothingRuns) {
  slots_.active_board_id.reset();
  auto& canvas = make_canvas();
  (void)canvas.grabFramebuffer();
  EXPECT_EQ(step_->frames, 0);
  EXPECT_FALSE(canvas.last_request());
}

TEST_F(CanvasUnderX, AFixtureBoardMatchesItsGolden) {
  auto& canvas = make_canvas();
  (void)canvas.grabFramebuffer();  // the first frame starts the view
  const QImage image = canvas.grabFramebuffer();
  EXPECT_EQ(gl_error(canvas), static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_EQ(image.width(), 800);
  ASSERT_EQ(image.height(), 600);
  // The window shows the bytes the sRGB target holds: sampling decodes them, the pass encodes them again.
  canvas.makeCurrent();
  auto stored = quillmere::gpu::read_texture(*step_->device, step_->target);
  canvas.doneCurrent();
  ASSERT_TRUE(stored) << stored.error().message;
  const auto stored_pixel = [&](int x, int y) {
    const auto* texel = reinterpret_cast<const std::uint8_t*>(stored->bytes.data()) + (y * stored->width + x) * 4;
    return qRgb(texel[0], texel[1], texel[2]);
  };
  // The red shape left of the centre, the blue one right of it and below, white around; the same rows on
  // screen as in the target (flipped once).
  for (const auto [x, y] : {std::pair{250, 300}, std::pair{575, 350}, std::pair{20, 20}, std::pair{250, 240}}) {
    const QRgb shown = image.pixel(x, y);
    const QRgb held = stored_pixel(x, y);
    EXPECT_NEAR(qRed(shown), qRed(held), 1) << x << "," << y;
    EXPECT_NEAR(qGreen(shown), qGreen(held), 1) << x << "," << y;
    EXPECT_NEAR(qBlue(shown), qBlue(held), 1) << x << "," << y;
  }
  EXPECT_GT(qRed(image.pixel(250, 300)), 200);
  EXPECT_LT(qBlue(image.pixel(250, 300)), 160);
  EXPECT_GT(qBlue(image.pixel(575, 350)), 200);
  EXPECT_EQ(image.pixel(20, 20), qRgb(255, 255, 255));
  const auto result = test::compare_with_golden(image, QStringLiteral("board_canvas_fixture"), 8);
  EXPECT_TRUE(result.matches) << result.message.toStdString();
}

TEST_F(CanvasUnderX, SyntheticMouseEventsReachTheBoardHost) {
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
  ASSERT_GE(board.pending_input.size(), 2u);
  EXPECT_EQ(board.pending_input.back().get()["kind"], "pointer");
  EXPECT_EQ(board.pending_input.back().get()["phase"], 1);
  ASSERT_GE(recorder_.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<app::msg::OverlaysClosed>(recorder_.at(0)));
}

TEST_F(CanvasUnderX, ShortcutsAreLeftForOthersAndBoardKeysAreTaken) {
  auto& canvas = make_canvas();
  (void)canvas.grabFramebuffer();
  auto& board = *slots_.board_registry.at("fixture");
  QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, 52, 0, 0, QStringLiteral("\x1a"));
  QCoreApplication::sendEvent(&canvas, &undo);
  EXPECT_FALSE(undo.isAccepted());
  ASSERT_EQ(recorder_.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<app::msg::Undo>(recorder_.at(0)));
  const auto before = board.pending_input.size();
  QKeyEvent arrow(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(&canvas, &arrow);
  EXPECT_TRUE(arrow.isAccepted());
  ASSERT_EQ(board.pending_input.size(), before + 1);
  EXPECT_EQ(board.pending_input.back().get()["code"], "ArrowLeft");
}

}  // namespace
}  // namespace kavelo::desktop
