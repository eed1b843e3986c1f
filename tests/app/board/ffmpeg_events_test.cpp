/*
 * Checks the reading of an ffmpeg child's two outputs, log lines on one pipe and raw rgb24 frames
 * on the other. The line parsers are tested alone first; then FakeChild plays the process, with
 * the test writing both pipes and FfmpegEvents reading them through next(). The frame size and
 * rate come from the log, while the pixels come from the other pipe, so the reader has to join the
 * two whichever arrives first. The last tests cover the conversion of pixels to RGBA and the
 * joining of float samples cut between reads.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kavelo/app/board/ffmpeg_events.hpp"

namespace kavelo::app {
namespace {

TEST(FfmpegLog, LinesAreSplitAtTheirLevel) {
  struct Case {
    const char* line;
    std::optional<std::pair<std::string, std::string>> split;
  };
  // A component tag such as [h264 @ 0x55d0c1] may stand before the level and is dropped. One space
  // after the level is removed and no more, so the indentation of "  Duration" survives. A bracket
  // without a known level, or a level with nothing after it, gives no split.
  const Case cases[] = {
      {"[info]   Duration: 00:00:02.00, start: 0.000000", std::pair{"info", "  Duration: 00:00:02.00, start: 0.000000"}},
      {"[h264 @ 0x55d0c1] [warning] co located POCs unavailable", std::pair{"warning", "co located POCs unavailable"}},
      {"[error] Output file #0 does not contain any stream", std::pair{"error", "Output file #0 does not contain any stream"}},
      {"frame=   50 fps=0.0 q=-0.0", std::nullopt},
      {"[0][0][0][0] vendor", std::nullopt},
      {"[unknown] text", std::nullopt},
      {"[info]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto split = split_ffmpeg_log_line(c.line);
    // This has to stop the test on a mismatch, since the lines below read both optionals.
    ASSERT_EQ(split.has_value(), c.split.has_value());
    if (!split) continue;
    EXPECT_EQ(split->level, c.split->first);
    EXPECT_EQ(split->text, c.split->second);
  }
}

TEST(FfmpegLog, TheRawOutputStreamGivesSizeAndRate) {
  struct Case {
    const char* line;
    std::optional<FfmpegVideoStream> stream;
  };
  // The tag 0x18424752 looks like a width and height but must not be taken for one, as the fourth
  // row shows. "1k fps" is 1000, a tbn value does not replace a missing rate, and a rate of 0 or a
  // side of six digits gives no stream.
  const Case cases[] = {
      {"Stream #0:0(und): Video: rawvideo (RGB[24] / 0x18424752), rgb24(pc, gbr/unknown/unknown, progressive), "
       "160x120 [SAR 1:1 DAR 4:3], q=2-31, 11520 kb/s, 25 fps, 25 tbn (default)",
       FfmpegVideoStream{160, 120, 25.0}},
      {"Stream #0:0: Video: rawvideo (RGB[24] / 0x18424752), rgb24, 1920x1080, q=2-31, 29.97 fps, 30k tbn",
       FfmpegVideoStream{1920, 1080, 29.97}},
      {"Stream #0:0: Video: rawvideo, rgb24, 64x48, 1k fps", FfmpegVideoStream{64, 48, 1000.0}},
      {"Stream #0:0: Video: rawvideo (RGB[24] / 0x18424752), rgb24, q=2-31, 25 fps", std::nullopt},
      {"Stream #0:0: Video: rawvideo, rgb24, 160x120, q=2-31, 25 tbn", std::nullopt},
      {"Stream #0:0: Video: rawvideo, rgb24, 160x120, 0 fps", std::nullopt},
      {"Stream #0:0: Video: h264 (High), yuv420p, 160x120, 25 fps", std::nullopt},
      {"Stream #0:0: Video: rawvideo, rgb24, 123456x2, 25 fps", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ffmpeg_raw_video_stream(c.line), c.stream);
  }
  // One minute and 2.5 seconds make 62.5; the hours, minutes and seconds are folded into one
  // number of seconds.
  EXPECT_EQ(ffmpeg_input_duration("Duration: 00:01:02.50, start: 0.0"), 62.5);
  EXPECT_FALSE(ffmpeg_input_duration("Duration: N/A, bitrate: N/A"));
}

// A child's two outputs as pipes the test writes.
class FakeChild {
 public:
  // pipe() puts the read end at index 0 and the write end at index 1. The test writes to index 1
  // and hands index 0 to the reader.
  FakeChild() {
    EXPECT_EQ(::pipe(out_), 0);
    EXPECT_EQ(::pipe(err_), 0);
  }
  // The read ends are closed here, so a test declares its FakeChild before the FfmpegEvents that
  // reads from it; destruction then runs in the reverse order.
  ~FakeChild() {
    close_out();
    close_err();
    ::close(out_[0]);
    ::close(err_[0]);
  }
  void log(const std::string& text) { write_all(err_[1], text); }
  void output(const std::string& bytes) { write_all(out_[1], bytes); }
  // Closing the write end is what lets the reader see the end of the stream. The -1 makes a second
  // call, such as the destructor's, do nothing instead of closing a number that may have been
  // reused.
  void close_out() {
    if (out_[1] >= 0) ::close(out_[1]);
    out_[1] = -1;
  }
  void close_err() {
    if (err_[1] >= 0) ::close(err_[1]);
    err_[1] = -1;
  }
  int out() const { return out_[0]; }
  int err() const { return err_[0]; }

 private:
  // A write may take fewer bytes than asked, so the rest is sent in a loop. The pipe blocks when
  // it is full: a test that writes much before it reads needs a second thread. ASSERT_GT leaves
  // only this function, not the calling test.
  static void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(wrote, 0);
      done += static_cast<std::size_t>(wrote);
    }
  }
  int out_[2] = {-1, -1};
  int err_[2] = {-1, -1};
};

// The input and the output both carry a duration and a video stream, with different values, so
// mixing them up shows. The output's 2x1 picture makes a frame of 2 * 1 * 3 = 6 bytes.
constexpr const char* output_head =
    "[info] Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'http://127.0.0.1/clip.mp4':\n"
    "[info]   Duration: 00:00:02.00, start: 0.000000, bitrate: 118 kb/s\n"
    "[info]   Stream #0:0[0x1](und): Video: h264 (High), yuv420p(progressive), 640x480, 25 fps, 25 tbr\n"
    "[info] Output #0, rawvideo, to 'pipe:':\n"
    "[info]   Duration: 00:00:09.00\n"
    "[info]   Stream #0:0(und): Video: rawvideo (RGB[24] / 0x18424752), rgb24, 2x1, q=2-31, 20 fps, 20 tbn\n";

// Every event up to the end, frames as (index, timestamp, bytes).
struct Seen {
  std::vector<double> durations;
  std::vector<FfmpegVideoStream> streams;
  std::vector<FfmpegFrameEvent> frames;
  std::vector<std::string> warnings;
  // When read_all returns, exactly one of end and error is set.
  std::optional<FfmpegEvents::End> end;
  std::optional<std::string> error;
};
// Calls next() until it reports an end or an error. There is no time limit here, so the caller
// must have closed the write ends or arranged a stop, or the loop keeps waiting.
Seen read_all(FfmpegEvents& events) {
  Seen seen;
  while (true) {
    auto next = events.next();
    if (!next) {
      seen.error = next.error();
      return seen;
    }
    if (const auto* end = std::get_if<FfmpegEvents::End>(&*next)) {
      seen.end = *end;
      return seen;
    }
    FfmpegEvent& event = std::get<FfmpegEvent>(*next);
    if (const auto* d = std::get_if<FfmpegDurationEvent>(&event)) seen.durations.push_back(d->seconds);
    if (const auto* s = std::get_if<FfmpegStreamEvent>(&event)) seen.streams.push_back(s->stream);
    if (auto* f = std::get_if<FfmpegFrameEvent>(&event)) seen.frames.push_back(std::move(*f));
    // Log events of other levels are passed over, so the tests need not list the progress and
    // header lines.
    if (const auto* l = std::get_if<FfmpegLogEvent>(&event); l && l->level == "warning") seen.warnings.push_back(l->text);
  }
}

TEST(FfmpegEventsReader, FramesFollowTheOutputStreamAndAreTimedByTheirIndex) {
  FakeChild child;
  // Output that arrives before the log that sizes it is kept for the first frames.
  child.output("ABCDEF" "GHI");
  child.log(output_head);
  // One write holds three log lines. If a carriage return did not end a line, the warning would be
  // swallowed by the progress text before it.
  child.log("[info] frame=    1 fps=0.0\r[mp4 @ 0x1] [warning] late\r[info] frame=    3 fps=0.0\n");
  // With the 9 bytes sent earlier this makes 20: three frames of 6 bytes and 2 left over. The
  // second frame, GHIJKL, is put together from two writes.
  child.output("JKL" "MNOPQR" "ST");  // the last two bytes are not a whole frame
  child.close_out();
  child.close_err();
  // The empty third argument means that no stop check is given.
  FfmpegEvents events(child.out(), child.err(), {});
  const Seen seen = read_all(events);
  ASSERT_FALSE(seen.error) << *seen.error;
  EXPECT_EQ(seen.end, FfmpegEvents::End::Finished);
  EXPECT_EQ(seen.durations, std::vector<double>{2.0}) << "the input's, not the output's";
  ASSERT_EQ(seen.streams.size(), 1u);
  EXPECT_EQ(seen.streams[0], (FfmpegVideoStream{2, 1, 20.0}));
  ASSERT_EQ(seen.frames.size(), 3u);
  const char* expected[] = {"ABCDEF", "GHIJKL", "MNOPQR"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(seen.frames[i].rgb.begin(), seen.frames[i].rgb.end()), expected[i]);
    EXPECT_EQ(seen.frames[i].index, i);
    // The time is the index divided by the output's 20 frames per second, so frame 2 is at 0.1
    // seconds.
    EXPECT_DOUBLE_EQ(seen.frames[i].timestamp, static_cast<double>(i) / 20.0);
    EXPECT_EQ(seen.frames[i].width, 2u);
    EXPECT_EQ(seen.frames[i].height, 1u);
  }
  EXPECT_EQ(seen.warnings, std::vector<std::string>{"late"}) << "progress lines end at a carriage return";
}

TEST(FfmpegEventsReader, AnOutputStreamWithoutASizeIsAnError) {
  FakeChild child;
  // The rate is there but the size is not. The reader has to report this, because without a size
  // it cannot tell where a frame ends.
  child.log("[info] Output #0, rawvideo, to 'pipe:':\n[info]   Stream #0:0: Video: rawvideo, rgb24, 25 fps\n");
  child.close_err();
  child.close_out();
  FfmpegEvents events(child.out(), child.err(), {});
  const Seen seen = read_all(events);
  ASSERT_TRUE(seen.error);
  EXPECT_EQ(*seen.error, "no frame size or rate in ffmpeg's output stream");
}

TEST(FfmpegEventsReader, AHugeFrameIsRefusedBeforeAnythingIsAllocated) {
  FakeChild child;
  // At three bytes a pixel this frame would need about 30 GB.
  child.log("[info] Output #0, rawvideo, to 'pipe:':\n[info]   Stream #0:0: Video: rawvideo, rgb24, 99999x99999, 25 fps\n");
  child.close_err();
  child.close_out();
  FfmpegEvents events(child.out(), child.err(), {});
  const Seen seen = read_all(events);
  ASSERT_TRUE(seen.error);
  EXPECT_NE(seen.error->find("99999x99999"), std::string::npos);
}

TEST(FfmpegEventsReader, AStopEndsAWaitingReadWithinItsStep) {
  FakeChild child;
  child.log(output_head);
  // Atomic because the stopper thread writes it while the reader's callback reads it on this
  // thread.
  std::atomic<bool> stop{false};
  FfmpegEvents events(child.out(), child.err(), [&] { return stop.load(); });
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    stop.store(true);
  });
  const auto started = std::chrono::steady_clock::now();
  const Seen seen = read_all(events);  // nothing more ever comes: only the stop ends it
  // The thread refers to stop, so it must be finished before that variable goes out of scope.
  stopper.join();
  EXPECT_EQ(seen.end, FfmpegEvents::End::Stopped);
  // The stop comes after about 30 ms; the wide limit leaves room for a slow machine while still
  // catching a read that never looks at the callback.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

// However the log and the output interleave in the pipes, and however the reads are cut, every frame comes
// whole and in order.
TEST(FfmpegEventsReader, FramesSurviveAnyInterleavingOfLogAndOutput) {
  // The fixed seed repeats the same bytes and cuts on each run; only the timing of the two threads
  // varies.
  std::mt19937 random(11);
  for (int round = 0; round < 60; ++round) {
    FakeChild child;
    const int w = 40, h = 30, frames = 30;
    // 40 * 30 * 3 is 3600 bytes, so 30 frames make 108000. That is more than a Linux pipe holds by
    // default, and the writer therefore needs its own thread.
    const std::size_t frame_bytes = w * h * 3;
    std::string out(frame_bytes * frames, '\0');
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(random());
    const std::string head = std::string("[info] Output #0, rawvideo, to 'pipe:':\n[info]   Stream #0:0: Video: rawvideo, rgb24, ") +
                             std::to_string(w) + "x" + std::to_string(h) + ", q=2-31, 25 fps, 25 tbn\n";
    // In about a third of the rounds the header waits until up to 19999 bytes have gone out, so
    // more than five frames can arrive before their size is known.
    const std::size_t head_after = random() % 3 == 0 ? random() % 20000 : 0;
    // The seed is drawn on this thread before the writer starts. The writer then has its own
    // generator, because the reading loop goes on using random at the same time.
    std::thread writer([&, seed = random()] {
      std::mt19937 r(seed);
      std::size_t done = 0;
      bool head_sent = false;
      while (done < out.size()) {
        if (!head_sent && done >= head_after) {
          child.log(head);
          head_sent = true;
        }
        // Pieces of 1 to 9000 bytes ignore the frame borders: a piece may be a fraction of a frame
        // or two and a half frames.
        const std::size_t n = std::min<std::size_t>(1 + r() % 9000, out.size() - done);
        child.output(out.substr(done, n));
        done += n;
        if (r() % 4 == 0) child.log("[info] frame=  1 fps=0.0\r");
        if (r() % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(r() % 500));
      }
      if (!head_sent) child.log(head);
      // The log gets one more line after the output has closed, so the two streams end at
      // different times.
      child.close_out();
      child.log("[info] video:2812kB\n");
      child.close_err();
    });
    FfmpegEvents events(child.out(), child.err(), {});
    std::vector<FfmpegFrameEvent> got;
    while (true) {
      auto next = events.next();
      ASSERT_TRUE(next) << next.error();
      if (std::holds_alternative<FfmpegEvents::End>(*next)) break;
      if (auto* f = std::get_if<FfmpegFrameEvent>(&std::get<FfmpegEvent>(*next))) {
        got.push_back(std::move(*f));
        // Pausing now and then lets the pipes fill up, so the writer also meets a slow reader.
        if (random() % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    // The writer uses child, out and head by reference, so it must end before this round destroys
    // them.
    writer.join();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(frames)) << "round " << round << " head after " << head_after;
    for (int k = 0; k < frames; ++k) {
      ASSERT_EQ(got[k].rgb.size(), frame_bytes);
      ASSERT_EQ(std::memcmp(got[k].rgb.data(), out.data() + k * frame_bytes, frame_bytes), 0) << "round " << round << " frame " << k;
    }
  }
}

TEST(FfmpegConversions, RgbBecomesOpaqueRgbaAndTrailingBytesAreDropped) {
  const std::vector<std::uint8_t> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Ten bytes hold three whole pixels; the tenth byte starts a fourth and is left out, which gives
  // 12 bytes.
  EXPECT_EQ(rgb24_to_rgba(ten), (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}));
  // Every length around the four-pixel steps matches a byte-by-byte conversion.
  std::mt19937 random(7);
  // Lengths 0 to 39 cover 0 to 13 whole pixels, with each possible remainder of 0, 1 or 2 bytes.
  for (std::size_t length = 0; length < 40; ++length) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> rgb(length);
    for (auto& byte : rgb) byte = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> expected;
    for (std::size_t i = 0; i + 3 <= length; i += 3) expected.insert(expected.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    EXPECT_EQ(rgb24_to_rgba(rgb), expected);
  }
}

TEST(FfmpegConversions, ASampleSplitBetweenReadsIsJoined) {
  // 8191 is 2047 * 4 + 3, one byte short of 2048 samples.
  std::vector<std::uint8_t> first(8191);
  for (std::size_t i = 0; i < first.size(); i += 4) {
    const float value = static_cast<float>(i / 4) * 0.25F;
    // The last round starts at 8188 and has room for three bytes; copying four would write past
    // the vector.
    std::memcpy(&first[i], &value, std::min<std::size_t>(4, first.size() - i));
  }
  const float split = 511.75F;  // the 2048th sample: three bytes in the first read, one in the next
  std::uint8_t bytes[4];
  std::memcpy(bytes, &split, 4);
  std::memcpy(&first[8188], bytes, 3);
  F32leSamples cutter;
  std::vector<float> samples;
  cutter.take(first, samples);
  ASSERT_EQ(samples.size(), 2047u);
  EXPECT_EQ(samples[1], 0.25F);
  EXPECT_EQ(samples[2046], 511.5F);
  EXPECT_EQ(cutter.kept(), 3u);
  const std::uint8_t next[] = {bytes[3], 0, 0, 0};
  // The span covers only the first of the four bytes, the one that completes the kept three. The
  // size of 1 afterwards shows that take replaces the contents of samples and does not append.
  cutter.take(std::span<const std::uint8_t>(next, 1), samples);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0], split);
  EXPECT_EQ(cutter.kept(), 0u);
}

}  // namespace
}  // namespace kavelo::app
