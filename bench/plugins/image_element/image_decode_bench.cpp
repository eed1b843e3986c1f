// Decoding fetched pictures: a large PNG beside libpng's own simplified read of the same bytes, and a
// 100-frame GIF beside giflib's line decoding of its records alone (the composition is what we add).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <png.h>

#include "loader/image_loader.hpp"
#include "support/gif_writer.hpp"

namespace {

using quillmere::plugins::image_element::decode_image;

// A picture with smooth gradients and some detail, so that the PNG filters and zlib have real work.
std::vector<std::uint8_t> bench_png(std::uint32_t side) {
  // Widening side before the multiplication keeps the product out of 32 bits, where a side of
  // 32,768 would already wrap to zero.
  std::vector<std::uint8_t> rgba(std::size_t{side} * side * 4);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      std::uint8_t* p = rgba.data() + (std::size_t{y} * side + x) * 4;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      // The casts keep the low eight bits: at x = 300, y = 200 red is 44, green 200, and blue is
      // 60,000 >> 6 = 937, stored as 169.
      p[2] = static_cast<std::uint8_t>((x * y) >> 6);
      p[3] = 255;
    }
  }
  // Libpng's simplified API needs the struct zeroed and its version set before any call on it.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = side;
  image.height = side;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // A first pass asks how much memory the encoded picture takes, the second writes it there. The
  // second call also sets size to the bytes written, which the resize then follows.
  png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr);
  std::vector<std::uint8_t> bytes(size);
  png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr);
  bytes.resize(size);
  return bytes;
}

// Encoded on the first call and kept for the rest of the run, so both PNG benchmarks read
// identical bytes. Fetch it before the timed loop, or the first iteration pays for the encoding.
const std::vector<std::uint8_t>& png_2048() {
  static const std::vector<std::uint8_t> bytes = bench_png(2048);
  return bytes;
}

// 100 frames of 256 × 256: a full first frame, then moving 64 × 64 patches as encoders write them.
const std::vector<std::uint8_t>& gif_100_frames() {
  static const std::vector<std::uint8_t> bytes = [] {
    kavelo::test::GifTestFile file{256, 256, {}, {}};
    for (int i = 0; i < 256; ++i) {
      // Blue wraps at 256: entry 100 is (100, 155, 188), as 700 - 512 = 188.
      file.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                              static_cast<std::uint8_t>(i * 7)});
    }
    kavelo::test::GifTestFrame first = kavelo::test::solid_gif_frame(256, 256, 0, 4);
    // A period of 251 against rows of 256 starts each row five indices after the one above, so
    // rows aren't plain repeats.
    for (std::size_t at = 0; at < first.indices.size(); ++at) first.indices[at] = static_cast<std::uint8_t>(at % 251);
    file.frames.push_back(first);
    for (int frame = 1; frame < 100; ++frame) {
      kavelo::test::GifTestFrame patch = kavelo::test::solid_gif_frame(64, 64, 0, 4);
      // Offsets stay at or below 191, and 191 + 64 = 255 keeps the patch inside the canvas. Frame
      // 6 lands at (30, 126).
      patch.left = static_cast<std::uint16_t>((frame * 37) % 192);
      patch.top = static_cast<std::uint16_t>((frame * 53) % 192);
      // Cycles through the four disposal values GIF defines, 0 to 3, so that composition meets
      // clearing and restoring as well as plain overdraw.
      patch.disposal = frame % 4;
      for (std::size_t at = 0; at < patch.indices.size(); ++at) {
        patch.indices[at] = static_cast<std::uint8_t>((at + static_cast<std::size_t>(frame)) % 253);
      }
      file.frames.push_back(patch);
    }
    return kavelo::test::write_gif(file);
  }();
  return bytes;
}

void BM_DecodeImagePng2048(benchmark::State& state) {
  const auto& bytes = png_2048();
  for (auto _ : state) {
    auto content = decode_image(bytes);
    benchmark::DoNotOptimize(content);
  }
  // Counts decoded RGBA bytes, not the compressed input, as the libpng benchmark does; the two
  // rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048 * 2048 * 4);
}
BENCHMARK(BM_DecodeImagePng2048)->Unit(benchmark::kMillisecond);

void BM_LibpngSimplifiedReadPng2048(benchmark::State& state) {
  const auto& bytes = png_2048();
  // Lives outside the loop, so its storage is allocated in the first iteration and reused after
  // that.
  std::vector<std::uint8_t> pixels;
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
    // Set after the header is read, because that call fills in the file's own format, and before
    // the size is computed, which depends on it.
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048 * 2048 * 4);
}
BENCHMARK(BM_LibpngSimplifiedReadPng2048)->Unit(benchmark::kMillisecond);

void BM_DecodeImageGif100Frames(benchmark::State& state) {
  const auto& bytes = gif_100_frames();
  for (auto _ : state) {
    auto content = decode_image(bytes);
    benchmark::DoNotOptimize(content);
  }
}
BENCHMARK(BM_DecodeImageGif100Frames)->Unit(benchmark::kMillisecond);

// A read position over bytes it doesn't own; at never passes the end.
struct GifBenchSource {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at;
};

int read_gif_bench_bytes(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<GifBenchSource*>(gif->UserData);
  // Clamped to what is left: with 10 bytes remaining, a request for 256 gets 10 and the next gets
  // 0. The subtraction can't wrap, since at grows by no more than this.
  const std::size_t given = std::min(static_cast<std::size_t>(count), source->bytes->size() - source->at);
  std::memcpy(out, source->bytes->data() + source->at, given);
  source->at += given;
  return static_cast<int>(given);
}

// The floor: every record read and every frame's lines decoded, nothing composed or copied.
void BM_GifLinesOfRecordsAlone(benchmark::State& state) {
  const auto& bytes = gif_100_frames();
  // Wide enough for the widest frame, the 256-pixel first one; the patches use 64 of it.
  std::vector<GifPixelType> line(256);
  for (auto _ : state) {
    GifBenchSource source{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, read_gif_bench_bytes, &error);
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    while (DGifGetRecordType(gif, &record) == GIF_OK && record != TERMINATE_RECORD_TYPE) {
      if (record == IMAGE_DESC_RECORD_TYPE) {
        DGifGetImageDesc(gif);
        // The descriptor call above supplies this height and width. All lines must be read before
        // the next record can be.
        for (int row = 0; row < gif->Image.Height; ++row) DGifGetLine(gif, line.data(), gif->Image.Width);
      } else if (record == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        // Gives the first data block; the loop below steps on until null, which leaves the reader
        // at the next record.
        DGifGetExtension(gif, &code, &block);
        while (block != nullptr) DGifGetExtensionNext(gif, &block);
      }
    }
    DGifCloseFile(gif, &error);
    benchmark::DoNotOptimize(line.data());
  }
}
BENCHMARK(BM_GifLinesOfRecordsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
