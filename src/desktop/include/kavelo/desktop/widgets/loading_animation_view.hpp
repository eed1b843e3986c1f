#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include "kavelo/app/view/loading_animation.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::desktop {

// The loading animation ready to draw: the cropped, timed frames and each as a picture of the toolkit.
struct LoadingFrames {
  app::LoadingAnimation animation;
  std::vector<QImage> images;
};

// The delay of each image of a GIF, in hundredths of a second, as its graphic control blocks give them (0 for
// an image without one); the walk stops at the first block that does not fit in the data.
std::vector<std::uint16_t> gif_frame_delays_cs(const QByteArray& gif);

// Decodes a GIF into full-canvas frames, crops and times them; none when it cannot be read or shows nothing.
std::optional<LoadingFrames> decode_loading_animation(const QByteArray& gif,
                                                      std::chrono::steady_clock::time_point decoded_at);

// The embedded animation, decoded once per process on first use (a concurrent first caller waits for it);
// null when it shows nothing, and then the caller shows nothing.
std::shared_ptr<const LoadingFrames> load_animation_frames();

// Plays the loading animation: the frame shown is the one due at the clock's time since decoding, so two
// players show the same frame. `tick` (the frame tick) repaints only when the frame changes.
class LoadingAnimationView : public QWidget {
 public:
  LoadingAnimationView(std::shared_ptr<const LoadingFrames> frames, const quillmere::utils::Clock& clock,
                       QWidget* parent = nullptr);

  void tick();
  std::size_t frame_index() const { return frame_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<const LoadingFrames> frames_;
  const quillmere::utils::Clock& clock_;
  std::size_t frame_ = 0;
};

}  // namespace kavelo::desktop
