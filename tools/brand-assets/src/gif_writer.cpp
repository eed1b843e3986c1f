/*
 * Builds an animated GIF in memory: header, global colour table, loop extension, then each frame
 * with its delay and compressed pixels, and the closing byte. write_lzw turns a frame's indices
 * into codes of 9 to 12 bits, and CodeWriter packs those into length-prefixed blocks. The order of
 * the appends is the file format itself, so none can be moved.
 */
#include "gif_writer.hpp"

#include <unordered_map>

namespace {

void put16(QByteArray& out, int value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>((value >> 8) & 0xFF));
}

// Packs variable-width codes least significant bit first into 255-byte sub-blocks.
class CodeWriter {
 public:
  explicit CodeWriter(QByteArray& out) : out_(out) {}
  // At most 7 bits wait between calls, so a code of 12 bits fits easily. Putting 256 at width 9
  // writes the byte 00 and keeps one bit; 5 at width 9 then writes 0B.
  void put(int code, int width) {
    bits_ |= static_cast<std::uint32_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      byte(static_cast<std::uint8_t>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  // Pads the last byte with zero bits and ends the data with an empty block. Call it once, after
  // the last code.
  void finish() {
    if (count_ > 0) byte(static_cast<std::uint8_t>(bits_ & 0xFF));
    flush();
    out_.append('\0');
  }

 private:
  void byte(std::uint8_t b) {
    block_.push_back(b);
    if (block_.size() == 255) flush();
  }
  void flush() {
    // A block of length zero would end the image data early.
    if (block_.empty()) return;
    out_.append(static_cast<char>(block_.size()));
    out_.append(reinterpret_cast<const char*>(block_.data()), static_cast<qsizetype>(block_.size()));
    block_.clear();
  }
  QByteArray& out_;
  std::vector<std::uint8_t> block_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

void write_lzw(QByteArray& out, const std::vector<std::uint8_t>& indices) {
  constexpr int kMinCodeSize = 8;
  constexpr int kClear = 1 << kMinCodeSize;
  constexpr int kEnd = kClear + 1;
  out.append(static_cast<char>(kMinCodeSize));
  CodeWriter writer(out);
  // Maps a known run plus one more index to its code. Single indices are not stored, as codes 0 to
  // 255 stand for themselves.
  std::unordered_map<std::uint32_t, int> table;
  int next = kEnd + 1;
  int width = kMinCodeSize + 1;
  writer.put(kClear, width);
  // Negative until the first pixel has been read.
  int prefix = -1;
  for (const std::uint8_t index : indices) {
    if (prefix < 0) {
      prefix = index;
      continue;
    }
    // For indices 7 7 7 the second pixel writes code 7 and stores the pair as 258. The third finds
    // that pair, so 258 is what remains to be written after the loop.
    const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | index;
    if (const auto it = table.find(key); it != table.end()) {
      prefix = it->second;
      continue;
    }
    writer.put(prefix, width);
    if (next < 4096) {
      table.emplace(key, next);
      ++next;
      // The reader builds its table one code behind: it widens after the code that fills 2^width entries.
      if (next > (1 << width) && width < 12) ++width;
    } else {
      // All 4096 codes are taken, so the reader is told to start over too. The current index still
      // begins the next run, so no pixel is lost.
      writer.put(kClear, width);
      table.clear();
      next = kEnd + 1;
      width = kMinCodeSize + 1;
    }
    prefix = index;
  }
  if (prefix >= 0) writer.put(prefix, width);
  writer.put(kEnd, width);
  writer.finish();
}

}  // namespace

// Each frame has to hold width times height indices, the size announced for it.
QByteArray write_gif(int width, int height, const std::array<QRgb, 256>& colours, const std::vector<GifFrame>& frames) {
  QByteArray out("GIF89a");
  put16(out, width);
  put16(out, height);
  out.append(static_cast<char>(0xF7));  // a global table of 256 colours
  out.append('\0');
  out.append('\0');
  for (const QRgb colour : colours) {
    out.append(static_cast<char>(qRed(colour)));
    out.append(static_cast<char>(qGreen(colour)));
    out.append(static_cast<char>(qBlue(colour)));
  }
  // Three bytes of introducer, eleven of name and two that open the loop block make 16.
  out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
  put16(out, 0);  // loop for ever
  out.append('\0');
  for (const GifFrame& frame : frames) {
    out.append("\x21\xF9\x04\x04", 4);  // graphic control: keep the frame, no transparency
    put16(out, frame.delay_cs);
    out.append('\0');
    out.append('\0');
    out.append('\x2C');
    // Placed at the top left corner with the full canvas size.
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out.append('\0');
    write_lzw(out, frame.indices);
  }
  out.append('\x3B');
  return out;
}
