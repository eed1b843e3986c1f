/*
 * Shows a video's frames in an OpenGL widget. show_frame and set_picture_rect store what to draw
 * and ask for a repaint; paintGL then draws the frame into a texture of its own through VideoBlit
 * and copies that texture to the widget's framebuffer. The GPU objects belong to the widget's GL
 * context: initializeGL makes them, and release_gpu drops them with that context current, either
 * when the context is about to go or in the destructor.
 */
#include "kavelo/desktop/screens/video_frame_view.hpp"

#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "kavelo/app/board/media_players.hpp"
#include "kavelo/desktop/board/board_canvas.hpp"
#include "kavelo/desktop/gpu/video_blit.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/gpu/gl.hpp"
#include "quillmere/utils/log.hpp"

namespace kavelo::desktop {

namespace {

namespace gpu = quillmere::gpu;

// The widget's target and the window copy store colours as they are: the picture's bytes reach the
// screen unchanged.
constexpr gpu::TextureFormat video_target_format = gpu::TextureFormat::rgba8unorm;

}  // namespace

VideoFrameView::VideoFrameView(QWidget* parent) : QOpenGLWidget(parent) {
  setObjectName(QStringLiteral("video-frame"));
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setFocusPolicy(Qt::NoFocus);
  // The format has to be set before the widget is first shown, since Qt creates the context from
  // it then.
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  setFormat(format);
}

VideoFrameView::~VideoFrameView() {
  if (context() != nullptr) {
    // Disconnected first, because the base class destroys the context after this destructor has
    // run, and the handler would then use members that are gone. The context is null if the widget
    // was not initialised, and then there is nothing to release.
    disconnect(context(), &QOpenGLContext::aboutToBeDestroyed, this, nullptr);
    makeCurrent();
    release_gpu();
    doneCurrent();
  }
}

// Needs the context current. The order runs from dependent to owner: the view before its texture,
// and the device last, after what was made from it.
void VideoFrameView::release_gpu() {
  target_view_.reset();
  target_.reset();
  pipelines_.reset();
  window_blit_.reset();
  device_.reset();
}

void VideoFrameView::show_frame(std::shared_ptr<const app::VideoFrame> frame, std::uint64_t generation) {
  // Both must match to skip the repaint: the same frame pointer with a new generation is drawn
  // again.
  if (frame == frame_ && generation == generation_) return;
  frame_ = std::move(frame);
  generation_ = generation;
  update();
}

void VideoFrameView::set_picture_rect(const QRectF& rect) {
  if (rect == picture_) return;
  picture_ = rect;
  update();
}

// Null before initializeGL has succeeded and after release_gpu.
const VideoBlitPipeline* VideoFrameView::blit_state() const {
  return pipelines_ ? VideoBlit::state(*pipelines_) : nullptr;
}

void VideoFrameView::initializeGL() {
  // Qt calls this again for a new context. release_gpu has emptied device_ by then, so the objects
  // are made afresh.
  if (device_ || gpu_failed_) return;
  auto device = gpu::gl::create_device();
  // A failed device passes its error on to blit, so the warning below can read blit.error()
  // whichever of the two steps failed.
  auto blit = device ? gpu::gl::WindowBlit::create() : std::unexpected(device.error());
  if (device && blit) {
    device_ = std::move(*device);
    window_blit_ = std::move(*blit);
    pipelines_ = std::make_unique<PrimitivePipelines>();
  } else {
    gpu_failed_ = true;
    quillmere::utils::logger("kavelo::video").warn("video: the picture has no GPU: {}", blit.error().message);
  }
  if (context() != nullptr) {
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this]() {
      makeCurrent();
      release_gpu();
      // A failure belongs to the context it happened in; the next one gets a new attempt.
      gpu_failed_ = false;
      doneCurrent();
    });
  }
}

void VideoFrameView::paintGL() {
  if (!device_ || !window_blit_) return;
  ++paints_;
  const auto [width, height] = board_target_size(this->width(), this->height(), devicePixelRatioF());
  auto warn = [this](const std::string& message) {
    // One line per run of failures, not one per frame.
    if (warned_) return;
    warned_ = true;
    quillmere::utils::logger("kavelo::video").warn("video: {}", message);
  };
  // The texture is kept between paints and replaced when the size in device pixels changes. The
  // old one is dropped first, and the members are filled after both texture and view exist, so a
  // failure leaves them empty and the next paint tries again.
  if (!target_ || target_->width() != width || target_->height() != height) {
    target_view_.reset();
    target_.reset();
    gpu::TextureDescriptor descriptor;
    descriptor.label = "video_target";
    descriptor.size = {width, height, 1};
    descriptor.format = video_target_format;
    descriptor.usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::texture_binding |
                       gpu::TextureUsage::copy_src;
    auto texture = device_->create_texture(descriptor);
    auto view = texture ? (*texture)->create_view() : std::unexpected(texture.error());
    if (!view) return warn(view.error().message);
    target_ = std::move(*texture);
    target_view_ = std::move(*view);
  }
  if (auto prepared = VideoBlit::prepare(*device_, *device_->queue(), video_target_format, *pipelines_, frame_,
                                         generation_);
      !prepared) {
    // The blit's own state could not be made or is not its own: a fault of the program, not of the video.
    if (!warned_) quillmere::utils::logger("kavelo::video").error("video: {}", prepared.error().message);
    warned_ = true;
    return;
  }
  const auto ratio = static_cast<float>(devicePixelRatioF());
  const QRectF picture = picture_.isEmpty() ? QRectF(rect()) : picture_;
  // Widget coordinates become device pixels: at a ratio of 1.5, x = 10 and width 200 turn into 15
  // and 300. An empty rectangle was replaced by the whole widget above.
  const BlitRect viewport{static_cast<float>(picture.x()) * ratio, static_cast<float>(picture.y()) * ratio,
                          static_cast<float>(picture.width()) * ratio, static_cast<float>(picture.height()) * ratio};
  const BlitRect whole{0.0F, 0.0F, static_cast<float>(width), static_cast<float>(height)};
  auto encoder = device_->create_command_encoder(std::string(VideoBlit::debug_name));
  if (auto rendered = VideoBlit::render(*encoder, *pipelines_, target_view_, whole, viewport); !rendered) {
    return warn(rendered.error().message);
  }
  auto commands = encoder->finish();
  if (!commands) return warn(commands.error().message);
  std::vector<gpu::CommandBuffer> buffers;
  buffers.push_back(std::move(*commands));
  if (auto submitted = device_->queue()->submit(std::move(buffers)); !submitted) {
    return warn(submitted.error().message);
  }
  // A QOpenGLWidget draws into a framebuffer object of its own, so the copy must go to
  // defaultFramebufferObject() and not to framebuffer 0.
  if (auto drawn = window_blit_->draw(*target_, defaultFramebufferObject(), {0, 0, width, height}); !drawn) {
    return warn(drawn.error().message);
  }
  // Reached after a paint with no failed step, so the next failure is logged again.
  warned_ = false;
}

}  // namespace kavelo::desktop
