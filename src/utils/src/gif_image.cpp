/*
 * Decodes a GIF held in memory into full-screen RGBA frames by reading it twice through giflib.
 * The first pass checks the screen size against the limits and counts the frames, skipping their
 * pixel data; the second opens the bytes afresh and paints each frame over a running canvas, which
 * is copied out each time. Both passes share one record walker, which gathers the control data
 * before a frame and hands it to a callback. The library must have loaded in open_gif before the
 * other helpers run, because they dereference its function table without a check.
 */
#include "quillmere/utils/gif_image.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "image_libraries.hpp"

namespace quillmere::utils {
namespace {

// giflib keeps a pointer to this object and the span does not own its bytes, so both must outlive
// the handle opened on them.
struct GifMemorySource {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

// giflib's read callback. It hands out at most what is left: with 10 bytes remaining, a request
// for 16 gets 10 and the next gets 0, and the short count is how giflib learns that the data
// ended.
int read_gif_bytes(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<GifMemorySource*>(gif->UserData);
  const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
  const std::size_t given = std::min(wanted, source->bytes.size() - source->at);
  std::memcpy(out, source->bytes.data() + source->at, given);
  source->at += given;
  return static_cast<int>(given);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    loaded_giflib().DGifCloseFile(gif, &ignored);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

std::string gif_error_text(int code) {
  // giflib has no text for codes it does not know and returns null, hence the numeric fallback.
  const char* text = loaded_giflib().GifErrorString(code);
  return text != nullptr ? std::string(text) : "error " + std::to_string(code);
}

std::unexpected<GifError> gif_failure(GifError::Stage stage, std::string message) {
  return std::unexpected(GifError{stage, std::move(message)});
}

// Takes the code giflib left in the handle, so call it while the handle is open and before another
// giflib call can replace the code.
std::unexpected<GifError> frame_failure(const GifFileType* gif) {
  return gif_failure(GifError::Stage::Frames, gif_error_text(gif->Error));
}

std::expected<GifHandle, GifError> open_gif(GifMemorySource& source) {
  // The one checked access to the library here: a failed load becomes an Open error, so no handle
  // exists unless loaded_giflib() has a table to give.
  const auto& library = giflib();
  if (!library) return gif_failure(GifError::Stage::Open, library.error());
  int error = 0;
  GifHandle gif(library->DGifOpen(&source, read_gif_bytes, &error));
  // Without a handle there is no gif->Error to read, so the code comes through the out parameter.
  if (!gif) return gif_failure(GifError::Stage::Open, gif_error_text(error));
  return gif;
}

// What the graphics-control block before a frame says about it.
struct GifFrameControl {
  // These defaults apply to a frame with no control block. NO_TRANSPARENT_COLOR is -1, which no
  // pixel index can equal, so such a frame is painted opaque.
  int disposal = DISPOSAL_UNSPECIFIED;
  int transparent_index = NO_TRANSPARENT_COLOR;
  GifFrameDelay delay{0, 1};
};

std::optional<GifError> read_extension(GifFileType* gif, GifFrameControl& control) {
  int code = 0;
  GifByteType* block = nullptr;
  if (loaded_giflib().DGifGetExtension(gif, &code, &block) == GIF_ERROR) return frame_failure(gif).error();
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    GraphicsControlBlock gcb{};
    // An extension block starts with its length byte, so the data begins at block + 1. If the
    // length is not that of a control block the conversion fails and the earlier values stay.
    if (loaded_giflib().DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
      control.disposal = gcb.DisposalMode;
      control.transparent_index = gcb.TransparentColor;
      // GIF delays count hundredths of a second; times ten gives milliseconds, so a delay of 7 is
      // stored as 70 over 1.
      control.delay = GifFrameDelay{static_cast<std::uint32_t>(std::max(gcb.DelayTime, 0)) * 10u, 1};
    }
  }
  // The remaining sub-blocks, also those of extensions that are not used here, must be read up to
  // the null block, or the next record would be looked for inside this one.
  while (block != nullptr) {
    if (loaded_giflib().DGifGetExtensionNext(gif, &block) == GIF_ERROR) return frame_failure(gif).error();
  }
  return std::nullopt;
}

// Passes over a frame's compressed data without unpacking it, which keeps the counting pass cheap.
// It has to reach the null block so that the reader stands at the next record.
std::optional<GifError> skip_frame_data(GifFileType* gif) {
  int code_size = 0;
  GifByteType* block = nullptr;
  if (loaded_giflib().DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return frame_failure(gif).error();
  while (block != nullptr) {
    if (loaded_giflib().DGifGetCodeNext(gif, &block) == GIF_ERROR) return frame_failure(gif).error();
  }
  return std::nullopt;
}

// Walks the records; `on_frame` is called after each image descriptor and must consume the frame's data.
// Ends at the trailer, at max_frames, or where the file ends after a complete frame.
template <typename OnFrame>
std::optional<GifError> walk_gif_records(GifFileType* gif, std::size_t max_frames, OnFrame&& on_frame) {
  std::size_t frames = 0;
  GifFrameControl control;
  // With max_frames at zero nothing is read and the walk succeeds.
  while (frames < max_frames) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (loaded_giflib().DGifGetRecordType(gif, &record) == GIF_ERROR) {
      if (gif->Error == D_GIF_ERR_READ_FAILED && frames > 0) return std::nullopt;
      return frame_failure(gif).error();
    }
    switch (record) {
      case IMAGE_DESC_RECORD_TYPE:
        if (loaded_giflib().DGifGetImageDesc(gif) == GIF_ERROR) return frame_failure(gif).error();
        if (auto failed = on_frame(control)) return failed;
        // A control block applies to the one image after it; without this reset, a frame lacking
        // its own would inherit the last frame's delay, transparency and disposal.
        control = GifFrameControl{};
        ++frames;
        break;
      case EXTENSION_RECORD_TYPE:
        if (auto failed = read_extension(gif, control)) return failed;
        break;
      case TERMINATE_RECORD_TYPE: return std::nullopt;
      default: return gif_failure(GifError::Stage::Frames, "unknown record type").error();
    }
  }
  return std::nullopt;
}

// The running picture of the second pass and what the next frame's disposal needs.
class GifCompositor {
 public:
  GifCompositor(std::uint32_t width, std::uint32_t height)
      : width_(width), height_(height), canvas_(std::size_t{width} * height * 4, 0) {}

  // Appends one picture for each frame it completes. The order matters: the canvas is saved before
  // painting, copied out after it, and disposed of last, since disposal prepares the canvas for
  // the next frame and must not show in this one.
  std::optional<GifError> compose(GifFileType* gif, const GifFrameControl& control, std::vector<GifFrame>& out) {
    const GifImageDesc& desc = gif->Image;
    // A frame without area paints nothing, but its data must still be consumed, and it still
    // yields a picture so that the frames match the first pass's count.
    if (desc.Width <= 0 || desc.Height <= 0) {
      if (auto failed = skip_frame_data(gif)) return failed;
      out.push_back(GifFrame{snapshot(), control.delay});
      return std::nullopt;
    }
    // A frame's own colour table wins over the screen's. With neither, the lines are still read to
    // keep the stream in step, but nothing is painted.
    const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (control.disposal == DISPOSE_PREVIOUS) saved_ = canvas_;
    line_.resize(static_cast<std::size_t>(desc.Width));
    const Giflib& library = loaded_giflib();
    // The lines come in stored order, and row says where each belongs on the frame.
    for (const int row : frame_row_order(desc)) {
      if (library.DGifGetLine(gif, line_.data(), desc.Width) == GIF_ERROR) return frame_failure(gif).error();
      paint_row(desc, row, colours, control.transparent_index);
    }
    out.push_back(GifFrame{snapshot(), control.delay});
    dispose(desc, control.disposal);
    return std::nullopt;
  }

 private:
  // Interlaced frames deliver their rows in four passes: every 8th from 0, every 8th from 4, every 4th
  // from 2, every 2nd from 1.
  static std::vector<int> frame_row_order(const GifImageDesc& desc) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(desc.Height));
    if (!desc.Interlace) {
      for (int row = 0; row < desc.Height; ++row) rows.push_back(row);
      return rows;
    }
    constexpr int starts[] = {0, 4, 2, 1};
    constexpr int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      // For a height of 10 the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9.
      for (int row = starts[pass]; row < desc.Height; row += steps[pass]) rows.push_back(row);
    }
    return rows;
  }

  void paint_row(const GifImageDesc& desc, int row, const ColorMapObject* colours, int transparent) {
    // A frame may reach past the screen, so each pixel is clipped after decoding: with Left 8 and
    // Width 5 on a screen 10 wide, only columns 0 and 1 are painted.
    const long y = long{desc.Top} + row;
    if (y < 0 || y >= long{height_} || colours == nullptr) return;
    std::uint8_t* target = canvas_.data() + static_cast<std::size_t>(y) * width_ * 4;
    for (int column = 0; column < desc.Width; ++column) {
      const long x = long{desc.Left} + column;
      if (x < 0 || x >= long{width_}) continue;
      const int index = line_[static_cast<std::size_t>(column)];
      // A transparent pixel, or an index beyond the colour table, leaves what earlier frames drew
      // there.
      if (index == transparent || index >= colours->ColorCount) continue;
      const GifColorType& colour = colours->Colors[index];
      std::uint8_t* pixel = target + static_cast<std::size_t>(x) * 4;
      pixel[0] = colour.Red;
      pixel[1] = colour.Green;
      pixel[2] = colour.Blue;
      pixel[3] = 255;
    }
  }

  void dispose(const GifImageDesc& desc, int disposal) {
    if (disposal == DISPOSE_BACKGROUND) {
      // To transparent, as browsers do, rather than to the screen's background colour.
      const long left = std::clamp<long>(desc.Left, 0, width_);
      // The frame's rectangle is clipped to the screen as in painting: Left 8 and Width 5 on a
      // width of 10 clear columns 8 and 9.
      const long right = std::clamp<long>(long{desc.Left} + desc.Width, 0, width_);
      const long top = std::clamp<long>(desc.Top, 0, height_);
      const long bottom = std::clamp<long>(long{desc.Top} + desc.Height, 0, height_);
      for (long y = top; y < bottom; ++y) {
        std::uint8_t* row = canvas_.data() + static_cast<std::size_t>(y) * width_ * 4;
        std::fill(row + left * 4, row + right * 4, std::uint8_t{0});
      }
    } else if (disposal == DISPOSE_PREVIOUS && !saved_.empty()) {
      // Brings back the canvas from before this frame by swapping buffers instead of copying; the
      // painted one is then dropped.
      canvas_.swap(saved_);
      saved_.clear();
    }
  }

  RgbaImage snapshot() const { return RgbaImage{width_, height_, canvas_}; }

  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> canvas_;
  std::vector<std::uint8_t> saved_;
  std::vector<GifPixelType> line_;
};

}  // namespace

std::expected<GifFrames, GifError> decode_gif_frames(std::span<const std::uint8_t> bytes,
                                                     const GifDecodeOptions& options) {
  GifMemorySource counting_source{bytes};
  auto counting = open_gif(counting_source);
  if (!counting) return std::unexpected(counting.error());
  GifFrames result;
  result.screen_width = static_cast<std::uint32_t>(std::max((*counting)->SWidth, 0));
  result.screen_height = static_cast<std::uint32_t>(std::max((*counting)->SHeight, 0));
  // Frames are drawn on the logical screen: one with a zero side holds no pixel, and the header reader
  // refuses such a file too, so both say the same of it.
  if (result.screen_width == 0 || result.screen_height == 0) {
    return gif_failure(GifError::Stage::Open, "GIF without a size");
  }
  // Worked out in 64 bits, as a 65535 by 65535 screen needs 17179344900 bytes. The limits are
  // checked before any canvas is allocated.
  const std::uint64_t screen_bytes = std::uint64_t{result.screen_width} * result.screen_height * 4;
  if (result.screen_width > options.limits.max_width || result.screen_height > options.limits.max_height ||
      screen_bytes > options.limits.max_pixel_bytes) {
    return gif_failure(GifError::Stage::TooLarge, "image too large");
  }
  if (auto failed = walk_gif_records(counting->get(), options.max_frames, [&](const GifFrameControl&) {
        ++result.frame_count;
        return skip_frame_data(counting->get());
      })) {
    return std::unexpected(*failed);
  }
  counting->reset();
  // No frames is a success with the screen size set and an empty list, so callers must check
  // before taking the first frame.
  if (result.frame_count == 0) return result;

  const std::uint64_t animation_pixels =
      std::uint64_t{result.screen_width} * result.screen_height * result.frame_count;
  // Over the budget only the first frame is composed, while frame_count keeps the full count. A
  // 1000 by 1000 screen with 30 frames makes 30000000 pixels; under a budget of 20000000 the
  // result has one picture and a count of 30.
  const std::size_t composed = animation_pixels > options.animation_pixel_budget ? 1 : result.frame_count;
  // The first source has been read forward, so the second pass needs its own, starting at byte
  // zero.
  GifMemorySource composing_source{bytes};
  auto composing = open_gif(composing_source);
  if (!composing) return std::unexpected(composing.error());
  GifCompositor compositor(result.screen_width, result.screen_height);
  result.frames.reserve(composed);
  if (auto failed = walk_gif_records(composing->get(), composed, [&](const GifFrameControl& control) {
        return compositor.compose(composing->get(), control, result.frames);
      })) {
    return std::unexpected(*failed);
  }
  return result;
}

}  // namespace quillmere::utils
