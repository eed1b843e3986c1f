#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QOpenGLWidget>

#include "kavelo/app/board/canvas_input.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

namespace quillmere::gpu {
class Device;
class Texture;
namespace gl {
class WindowBlit;
}
}  // namespace quillmere::gpu

namespace kavelo::app {
struct BoardBlitResources;
}

namespace kavelo::desktop {

// One frame of the active board: its id, the target size in physical pixels and the scale.
struct BoardFrameRequest {
  std::string board_id;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  float scale_factor = 1.0f;
};

// Advances the board one frame on the widget's device and gives the texture to show (none before the
// board's first frame). The canvas's own step is the board host's frame step.
using BoardFrameStep = std::function<std::shared_ptr<const quillmere::gpu::Texture>(
    const std::shared_ptr<quillmere::gpu::Device>& device, const BoardFrameRequest& request)>;

// The board canvas: a GL widget whose paint runs the active board's frame on the widget's own context and
// copies the board's texture into the widget with the "board_blit" pass, and whose mouse and keyboard
// events become board input and shortcut messages. Without an OpenGL 3.3 core context it logs one warning
// and stays empty.
class BoardCanvas : public QOpenGLWidget {
  Q_OBJECT

 public:
  // Without a frame step of its own the canvas runs the board host (`run_board_host`) and shows the image
  // it published.
  BoardCanvas(QWidget* parent, Dispatch dispatch, app::UiThreadSlots& slots, app::SharedBoardState& shared,
              BoardFrameStep frame_step = {});
  ~BoardCanvas() override;

  // Whether the window system can make GL contexts at all. A GL widget in a window of a platform that
  // cannot (Qt's offscreen one) takes the whole window down when it is composed, so none is made there.
  // Any thread may ask: the probe's context is made and ended on the asking thread.
  static bool platform_has_gl();

  // round(logical size × device pixel ratio) on each axis, at least 1.
  std::pair<std::uint32_t, std::uint32_t> target_size() const;
  // The request of the last paint, none before the first or without an active board.
  const std::optional<BoardFrameRequest>& last_request() const { return last_request_; }
  // False once the context turned out unusable.
  bool gpu_ready() const { return device_ != nullptr; }
  // The device on the widget's context, which the board engine draws with.
  const std::shared_ptr<quillmere::gpu::Device>& device() const { return device_; }
  // Whether Tab is the board's (a text being edited, a table cell selected) rather than the window's
  // focus key.
  bool takes_tab() const;

 protected:
  void initializeGL() override;
  void paintGL() override;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Tab and Shift+Tab go to the board while it takes them, not along the focus chain.
  bool focusNextPrevChild(bool next) override;

 private:
  void release_gpu();
  std::shared_ptr<const quillmere::gpu::Texture> run_board_frame(const BoardFrameRequest& request);
  void handle(app::CanvasAction action);
  void apply_cursor();
  void chase_font_loads();

  Dispatch dispatch_;
  app::UiThreadSlots& slots_;
  app::SharedBoardState& shared_;
  BoardFrameStep frame_step_;
  app::CanvasInputState input_;
  std::shared_ptr<quillmere::gpu::Device> device_;
  std::unique_ptr<quillmere::gpu::gl::WindowBlit> blit_;
  std::unique_ptr<app::BoardBlitResources> blit_resources_;
  bool gpu_failed_ = false;
  std::optional<BoardFrameRequest> last_request_;
  // The loading fonts the last frames followed up on, and how many frames followed since they changed.
  std::vector<std::string> chased_fonts_;
  int chase_frames_ = 0;
};

// The board target size of a canvas of `width` × `height` logical pixels at the device pixel ratio:
// each side rounded half away from zero, at least 1, at most the u32 range.
std::pair<std::uint32_t, std::uint32_t> board_target_size(double width, double height, double ratio);

}  // namespace kavelo::desktop
