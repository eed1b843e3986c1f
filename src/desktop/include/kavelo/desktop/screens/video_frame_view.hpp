#pragma once

#include <cstdint>
#include <memory>

#include <QOpenGLWidget>
#include <QRectF>

namespace quillmere::gpu {
class Device;
class Texture;
class TextureView;
namespace gl {
class WindowBlit;
}
}  // namespace quillmere::gpu

namespace kavelo::app {
struct VideoFrame;
}

namespace kavelo::desktop {

class PrimitivePipelines;
struct VideoBlitPipeline;

// The playing video's picture in the video overlay's place over the canvas: a GL widget whose paint runs
// the video blit on its own context into a target of its size and copies that into the widget. Presses
// go through it to the board underneath.
class VideoFrameView : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit VideoFrameView(QWidget* parent = nullptr);
  ~VideoFrameView() override;

  // The picture to show and how many the player has shown; a repaint follows only when either moved.
  void show_frame(std::shared_ptr<const app::VideoFrame> frame, std::uint64_t generation);
  // Where the whole picture lies in the widget's coordinates, in logical pixels: the widget's own
  // rectangle, or more when the widget is the visible part of a larger box.
  void set_picture_rect(const QRectF& rect);
  QRectF picture_rect() const { return picture_; }

  // False before the first paint and once the context turned out unusable.
  bool gpu_ready() const { return device_ != nullptr; }
  // The blit's state on this widget's device, for a look from outside; null before the first paint.
  const VideoBlitPipeline* blit_state() const;
  std::uint64_t paints() const { return paints_; }

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  void release_gpu();

  std::shared_ptr<quillmere::gpu::Device> device_;
  std::unique_ptr<quillmere::gpu::gl::WindowBlit> window_blit_;
  std::unique_ptr<PrimitivePipelines> pipelines_;
  std::shared_ptr<quillmere::gpu::Texture> target_;
  std::shared_ptr<quillmere::gpu::TextureView> target_view_;
  std::shared_ptr<const app::VideoFrame> frame_;
  std::uint64_t generation_ = 0;
  QRectF picture_;
  bool gpu_failed_ = false;
  bool warned_ = false;
  std::uint64_t paints_ = 0;
};

}  // namespace kavelo::desktop
