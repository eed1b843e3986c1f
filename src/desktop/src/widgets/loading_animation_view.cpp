/*
 * Decodes an embedded GIF into frames and shows the one that is due by the clock. The frames are
 * decoded once and shared by the views, while pixels come from Qt's reader and delays from a
 * separate walk over the file's bytes. A view has no timer here: its owner calls tick, which picks
 * the frame from the time since decoding and asks for a repaint only if it changed. Without frames
 * a view draws nothing.
 */
#include "kavelo/desktop/widgets/loading_animation_view.hpp"

#include <cstring>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace kavelo::desktop {
namespace {

// Frames larger than this are refused before decoding: the animation is a small picture.
constexpr int kMaxCanvasSide = 4096;

app::RgbaFrame to_rgba_frame(const QImage& image) {
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  app::RgbaFrame frame{static_cast<std::uint32_t>(rgba.width()), static_cast<std::uint32_t>(rgba.height()), {}};
  frame.pixels.resize(std::size_t{frame.width} * frame.height * 4);
  // The target has no padding between rows, so row y starts at y * width * 4: with a width of 10,
  // row 2 starts at byte 80.
  for (int y = 0; y < rgba.height(); ++y) {
    std::memcpy(frame.pixels.data() + std::size_t(y) * frame.width * 4, rgba.constScanLine(y), std::size_t{frame.width} * 4);
  }
  return frame;
}

QImage to_image(const app::RgbaFrame& frame) {
  QImage image(static_cast<int>(frame.width), static_cast<int>(frame.height), QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(image.scanLine(y), frame.pixels.data() + std::size_t(y) * frame.width * 4, std::size_t{frame.width} * 4);
  }
  // Premultiplied ARGB is a format QPainter draws quickly, so the conversion is paid once here and
  // not at each paint.
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Skips a run of sub-blocks starting at `at`; the position after the terminator, or none past the end.
std::optional<qsizetype> skip_sub_blocks(const QByteArray& gif, qsizetype at) {
  // Each sub-block is a length byte followed by that many bytes, and a zero length ends the run.
  // For 02 AA BB 00 starting at 0, the position goes to 3 and then 4, which is returned.
  while (at < gif.size()) {
    const auto size = static_cast<std::uint8_t>(gif[at]);
    at += 1 + size;
    if (size == 0) return at;
  }
  return std::nullopt;
}

}  // namespace

// Walks the GIF block by block without decoding pixels and returns one delay for each complete
// image. Damaged or cut-off data ends the walk, and the delays found so far are kept.
std::vector<std::uint16_t> gif_frame_delays_cs(const QByteArray& gif) {
  std::vector<std::uint16_t> delays;
  const auto byte = [&gif](qsizetype at) { return static_cast<std::uint8_t>(gif[at]); };
  if (gif.size() < 13 || !gif.startsWith("GIF")) return delays;
  qsizetype at = 13;
  // The header and screen descriptor take 13 bytes. A global colour table may follow, with 3 bytes
  // for each of 2^(n+1) colours, n being the low three bits: n = 7 gives 768 bytes.
  if (byte(10) & 0x80) at += 3 * (qsizetype{2} << (byte(10) & 0x07));
  std::uint16_t pending = 0;
  while (at < gif.size()) {
    const std::uint8_t introducer = byte(at);
    if (introducer == 0x3B) break;
    if (introducer == 0x21 && at + 1 < gif.size()) {
      const std::uint8_t label = byte(at + 1);
      if (label == 0xF9 && at + 6 < gif.size() && byte(at + 2) == 4) {
        // The delay is stored low byte first: 2C 01 is 300, or three seconds. It applies to the
        // next image, so it waits in pending.
        pending = static_cast<std::uint16_t>(byte(at + 4) | (byte(at + 5) << 8));
      }
      const std::optional<qsizetype> next = skip_sub_blocks(gif, at + 2);
      if (!next) break;
      at = *next;
    } else if (introducer == 0x2C && at + 10 < gif.size()) {
      const std::uint8_t packed = byte(at + 9);
      at += 10;
      if (packed & 0x80) at += 3 * (qsizetype{2} << (packed & 0x07));
      const std::optional<qsizetype> next = skip_sub_blocks(gif, at + 1);  // after the LZW code size
      if (!next) break;
      at = *next;
      delays.push_back(pending);
      // A delay counts for one image only; an image with no control block of its own gets 0.
      pending = 0;
    } else {
      break;
    }
  }
  return delays;
}

std::optional<LoadingFrames> decode_loading_animation(const QByteArray& gif,
                                                      std::chrono::steady_clock::time_point decoded_at) {
  QBuffer buffer;
  buffer.setData(gif);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer, "gif");
  const QSize canvas = reader.size();
  // The size comes from the reader before any frame is read, so an oversized canvas costs no pixel
  // memory.
  if (!canvas.isValid() || canvas.width() > kMaxCanvasSide || canvas.height() > kMaxCanvasSide) return std::nullopt;
  // The reader turns short delays into 100 ms as browsers do; the player has its own rule for them, so the
  // delays are read from the file as written, in hundredths of a second.
  const std::vector<std::uint16_t> delays = gif_frame_delays_cs(gif);
  std::vector<app::DecodedFrame> decoded;
  while (reader.canRead()) {
    const QImage image = reader.read();
    if (image.isNull()) break;
    const std::size_t index = decoded.size();
    // Frames and delays are matched by position, and a frame beyond the list gets 0. A delay of 7
    // becomes 70 ms.
    const std::uint32_t delay_ms = index < delays.size() ? std::uint32_t{delays[index]} * 10 : 0;
    decoded.push_back(app::DecodedFrame{to_rgba_frame(image), delay_ms, 1});
  }
  if (decoded.empty()) return std::nullopt;
  std::optional<app::LoadingAnimation> animation = app::build_loading_animation(std::move(decoded), decoded_at);
  if (!animation) return std::nullopt;
  LoadingFrames frames{std::move(*animation), {}};
  frames.images.reserve(frames.animation.frames.size());
  // Built from the finished animation's frames, so that an index from animation_frame_at fits both
  // lists.
  for (const app::RgbaFrame& frame : frames.animation.frames) frames.images.push_back(to_image(frame));
  return frames;
}

std::shared_ptr<const LoadingFrames> load_animation_frames() {
  // Runs on the first call only. A failure is kept too: later calls return the same null pointer
  // and do not try again.
  static const std::shared_ptr<const LoadingFrames> frames = []() -> std::shared_ptr<const LoadingFrames> {
    QFile file(QStringLiteral(":/kavelo/loading.gif"));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    std::optional<LoadingFrames> decoded = decode_loading_animation(file.readAll(), std::chrono::steady_clock::now());
    if (!decoded) return nullptr;
    return std::make_shared<const LoadingFrames>(std::move(*decoded));
  }();
  return frames;
}

LoadingAnimationView::LoadingAnimationView(std::shared_ptr<const LoadingFrames> frames,
                                           const quillmere::utils::Clock& clock, QWidget* parent)
    : QWidget(parent), frames_(std::move(frames)), clock_(clock) {
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  if (frames_) setFixedSize(static_cast<int>(frames_->animation.width), static_cast<int>(frames_->animation.height));
  tick();
}

void LoadingAnimationView::tick() {
  if (!frames_) return;
  const auto elapsed = clock_.steady_now() - frames_->animation.decoded_at;
  // A clock reading before decoded_at would give a negative time, which would turn huge as an
  // unsigned number, so it counts as 0.
  const auto ms = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  const std::size_t frame = app::animation_frame_at(frames_->animation, static_cast<std::uint64_t>(ms));
  if (frame == frame_) return;
  frame_ = frame;
  update();
}

QSize LoadingAnimationView::sizeHint() const {
  return frames_ ? QSize(static_cast<int>(frames_->animation.width), static_cast<int>(frames_->animation.height))
                 : QSize(0, 0);
}

void LoadingAnimationView::paintEvent(QPaintEvent* /*event*/) {
  if (!frames_ || frame_ >= frames_->images.size()) return;
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), frames_->images[frame_]);
}

}  // namespace kavelo::desktop
