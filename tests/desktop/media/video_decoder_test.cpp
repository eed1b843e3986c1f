/*
 * Tests video playback from the ffmpeg command lines up to a running player. The first tests need
 * no child process: they compare argument vectors, refuse sources that are not web addresses and
 * push samples through the mixer by hand. The later ones generate a two-second clip, serve it over
 * loopback and let real ffmpeg children decode it, one for pictures and one for sound. A hook
 * records the children as they start, so the tests can read their arguments and see that they are
 * gone after a seek, a switch or a stop.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/media/sound_files.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/media_players.hpp"
#include "kavelo/app/board/media_upload.hpp"
#include "kavelo/desktop/media/video_decoder.hpp"
#include "kavelo/local_service/service.hpp"
#include "local_service/wire_client.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_http_server.hpp"
#include "support/quick_service.hpp"

namespace kavelo::desktop::media {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(VideoArguments, TheChildrenGetTheirVectorsAndAStartOnlyAboveZero) {
  const std::vector<std::string> head{"/usr/bin/ffmpeg", "-loglevel", "level+info", "-nostdin", "-protocol_whitelist",
                                      "http,https,tcp,tls,crypto"};
  const std::string url = "https://cdn.example/v.mp4";
  // With a start of 0 no "-ss" may appear at all, so the whole vector is compared rather than
  // searched.
  auto frames = head;
  frames.insert(frames.end(), {"-i", url, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  EXPECT_EQ(video_frame_arguments("/usr/bin/ffmpeg", url, 0.0), frames);
  auto sound = head;
  sound.insert(sound.end(), {"-i", url, "-vn", "-ac", "2", "-ar", "44100", "-f", "f32le", "pipe:1"});
  EXPECT_EQ(video_sound_arguments("/usr/bin/ffmpeg", url, 0.0), sound);

  for (const auto& arguments : {video_frame_arguments("ffmpeg", url, 12.5), video_sound_arguments("ffmpeg", url, 12.5)}) {
    // "-ss" has to stand before "-i": ffmpeg applies an option to the next file named, so ahead of
    // the input it seeks there, and after it ffmpeg would decode and drop everything up to the
    // start. The distance check keeps the two reads below inside the vector.
    const auto input = std::find(arguments.begin(), arguments.end(), "-i");
    ASSERT_GE(input - arguments.begin(), 2);
    EXPECT_EQ(*(input - 2), "-ss");
    EXPECT_EQ(*(input - 1), "12.500");
  }
  EXPECT_EQ(ffmpeg_start_time(1.0), "1.000");
  // Half a millisecond rounds up to 0.001, so this start above zero is not written as 0.000.
  EXPECT_EQ(ffmpeg_start_time(0.0005), "0.001");
}

TEST(VideoArguments, OnlyWebAddressesReachFfmpeg) {
  struct Case {
    const char* url;
    bool web;
  };
  // The scheme is matched without regard to case and needs something after the slashes. "-i" would
  // be read by ffmpeg as an option, and "concat:" names further inputs, local files among them.
  for (const Case& c : {Case{"https://cdn.example/v.mp4", true}, Case{"HTTP://127.0.0.1:8080/x", true},
                        Case{"file:///etc/passwd", false}, Case{"-i", false}, Case{"/tmp/v.mp4", false},
                        Case{"concat:a.mp4|b.mp4", false}, Case{"https://", false}, Case{"", false}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(is_web_source(c.url), c.web);
  }
  kavelo::testing::LogCapture log;
  int children = 0;
  // The third option is called for a started child. A count of 0 after the refusal shows that the
  // address was turned down before a process existed, and the one log line does not repeat the
  // address.
  FfmpegVideoDecoder decoder(VideoDecoderOptions{{}, {}, [&](const VideoChild&) { ++children; }});
  EXPECT_FALSE(decoder.open("file:///etc/passwd", 0.0));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"video: refused source"});
  EXPECT_EQ(children, 0);
}

// ---- The sound channel on the mixer ----

TEST(VideoSoundChannel, TheMixCountsWhatItTakesAndEndsTheSoundOnceDrained) {
  auto sound = std::make_shared<app::VideoSound>();
  PcmSource source(sound, 8);  // four frames
  AudioMixer mixer;
  ASSERT_TRUE(mixer.attach(&source.voice()));
  std::atomic<bool> stop{false};
  const std::vector<float> five{0.1F, 0.2F, 0.3F, 0.4F, 0.5F};
  // Samples come interleaved, left then right, so five of them are two whole frames and one left
  // sample. Nothing is mixed until `paused` is cleared, although the data is already there.
  ASSERT_TRUE(source.send(five, stop));  // two frames and a sample waiting for its pair
  std::vector<float> out(8);
  mixer.mix(out.data(), 4);
  EXPECT_EQ(sound->samples_played.load(), 0u) << "held until the first picture";
  sound->paused.store(false);
  mixer.mix(out.data(), 4);
  // Four of the five samples are taken, as only whole frames are played. The 0.5 stays behind, and
  // the next three samples complete it to 0.5, 0.6, 0.7, 0.8, which brings the count to 8.
  EXPECT_EQ(sound->samples_played.load(), 4u);
  EXPECT_FLOAT_EQ(out[3], 0.4F);
  ASSERT_TRUE(source.send(std::vector<float>{0.6F, 0.7F, 0.8F}, stop));
  // Volume changes what is heard, not what is counted. The video clock is read from this count, so
  // a muted sound that stopped counting would hold the picture back.
  source.voice().volume.store(0.0F);  // muted: played on, not heard
  mixer.mix(out.data(), 4);
  EXPECT_EQ(sound->samples_played.load(), 8u);
  EXPECT_EQ(out[0], 0.0F);
  // The queue is empty here, but the sender may still have more to come, so the sound stays
  // active. It ends at the first mix that finds both the sender finished and the queue empty.
  EXPECT_TRUE(sound->active.load());
  source.finish();
  mixer.mix(out.data(), 4);
  EXPECT_FALSE(sound->active.load()) << "nothing more comes and nothing waits";

  // A sender waiting for room gives up when the receiver goes.
  auto full = std::make_shared<app::VideoSound>();
  PcmSource waiting(full, 4);
  std::thread closer([&] {
    std::this_thread::sleep_for(milliseconds(20));
    waiting.close();
  });
  // Ten samples do not fit into room for four and nobody mixes, so the call waits. `stop` stays
  // false throughout, which leaves the close after 20 ms as the thing that releases it with false.
  EXPECT_FALSE(waiting.send(std::vector<float>(10, 0.5F), stop));
  closer.join();
}

// ---- With the real ffmpeg ----

std::filesystem::path video_clip() {
  // The clip is made once per process and its path kept. A failure is kept too, as an empty path,
  // so later tests fail on it without starting ffmpeg again.
  static const std::filesystem::path clip = [] {
    const auto path = test::sound_folder() / "clip-2s-160x120.mp4";
    // 25 pictures a second for 2 seconds give the 50 frames that the tests below count.
    std::vector<std::string> arguments{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                       "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                                       "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                                       "-c:v", "mpeg4", "-c:a", "aac", "-shortest", path.string()};
    std::vector<char*> argv;
    // The pointers lead into the strings of `arguments`, so that vector must not change until the
    // child has been spawned. The list ends with a null pointer, as posix_spawnp requires.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return std::filesystem::path();
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? path : std::filesystem::path();
  }();
  return clip;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The clip over loopback, answering "Range: bytes=a-b" as a file server does.
testing::HttpReply serve_range(const std::string& bytes, const kavelo::testing::SeenRequest& request) {
  for (const auto& [name, value] : request.headers) {
    // Header names may come in any case, so the name is lowered before it is compared. The
    // characters go through unsigned char because tolower is undefined for negative values.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower != "range" || !value.starts_with("bytes=")) continue;
    const std::size_t dash = value.find('-');
    const std::size_t first = std::stoul(value.substr(6, dash - 6));
    std::size_t last = bytes.size() - 1;
    // An open range such as "bytes=100-" keeps the last byte of the clip as its end, and an end
    // beyond the clip is drawn back to that byte.
    if (dash + 1 < value.size()) last = std::min<std::size_t>(std::stoul(value.substr(dash + 1)), last);
    if (first >= bytes.size()) return kavelo::testing::HttpReply::with_status(416, "Range Not Satisfiable");
    // Both ends of a range are inclusive, hence the + 1: "bytes=0-99" is 100 bytes. A start beyond
    // the clip has been answered with 416 before this subtraction.
    kavelo::testing::HttpReply reply = kavelo::testing::HttpReply::with_status(206, "Partial Content", bytes.substr(first, last - first + 1));
    reply.headers = {{"Content-Type", "video/mp4"},
                     {"Accept-Ranges", "bytes"},
                     {"Content-Range", fmt::format("bytes {}-{}/{}", first, last, bytes.size())}};
    return reply;
  }
  kavelo::testing::HttpReply reply = kavelo::testing::HttpReply::ok(bytes);
  reply.headers = {{"Content-Type", "video/mp4"}, {"Accept-Ranges", "bytes"}};
  return reply;
}

// Signal 0 delivers nothing and only asks whether the process exists. A child that has exited but
// was not waited for still exists, so ESRCH means that it ended and was collected as well.
bool reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

class RealVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    // A skip leaves SetUp here, yet TearDown still runs, then with no video playing and an empty
    // list of children.
    if (!app::find_ffmpeg()) GTEST_SKIP() << "no ffmpeg on PATH";
    clip_ = video_clip();
    ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
    bytes_ = file_bytes(clip_);
    server_ = std::make_unique<kavelo::testing::LoopbackHttpServer>(
        [this](const kavelo::testing::SeenRequest& request, std::size_t) { return serve_range(bytes_, request); });
    slots_.media_players->decoder = decoder_;
  }
  // The order matters: stop the run, wait for the decoder's threads, and only then walk the list.
  // A thread still at work could add a child after the copy was taken.
  void TearDown() override {
    app::video_stop(slots_);
    EXPECT_TRUE(wait_for_video_threads(seconds(5)));
    for (const VideoChild& child : children()) EXPECT_TRUE(kavelo::test::eventually([&] { return reaped(child.pid); })) << child.thread;
  }

  // Returns a copy made under the lock, because the hook adds to the list from the decoder's side
  // while a test is reading it.
  std::vector<VideoChild> children() {
    std::lock_guard lock(mutex_);
    return children_;
  }
  std::vector<VideoChild> children_named(const std::string& thread) {
    std::vector<VideoChild> found;
    for (const VideoChild& child : children()) {
      if (child.thread == thread) found.push_back(child);
    }
    return found;
  }
  // Ticks on the steady clock until `done` holds.
  bool tick_until(const std::function<bool()>& done, milliseconds limit = seconds(10)) {
    return kavelo::test::eventually([&] {
      // The player's clock and its shown frame are moved on by this call. A plain `eventually`
      // does not make it, so waits on player state go through here and waits on processes need
      // not.
      app::pace_video_frames(slots_, std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
      return done();
    }, limit);
  }
  const app::VideoPlayer* player() const { return slots_.media_players->video.get(); }

  // The order of the members is also their lifetime. The server goes before the bytes it serves,
  // and the slots and the decoder go before the mutex and the list that the decoder's hook writes
  // to.
  std::filesystem::path clip_;
  std::string bytes_;
  std::unique_ptr<kavelo::testing::LoopbackHttpServer> server_;
  std::mutex mutex_;
  std::vector<VideoChild> children_;
  std::shared_ptr<FfmpegVideoDecoder> decoder_ = std::make_shared<FfmpegVideoDecoder>(VideoDecoderOptions{
      {}, {}, [this](const VideoChild& child) {
        std::lock_guard lock(mutex_);
        children_.push_back(child);
      }});
  app::UiThreadSlots slots_;
};

// Every frame of a run, straight from its channel, until the decoder ends.
std::vector<app::VideoFrame> drain_frames(app::FrameChannel& channel) {
  std::vector<app::VideoFrame> frames;
  // One poll empties the channel and reports success only once it is closed. When nothing is
  // waiting it returns false and is called again. If the time runs out, the frames so far are
  // returned, so callers have to check the count.
  kavelo::test::eventually([&] {
    app::VideoFrame frame;
    while (true) {
      const auto taken = channel.try_take(frame);
      if (taken == app::FrameChannel::TakeResult::Frame) {
        frames.push_back(std::move(frame));
        continue;
      }
      return taken == app::FrameChannel::TakeResult::Closed;
    }
  });
  return frames;
}

TEST_F(RealVideoTest, FramesComeAtTheirIndexOverTheFrameRate) {
  kavelo::testing::LogCapture log("info");
  auto stream = decoder_->open(server_->url("/clip.mp4"), 0.0);
  ASSERT_TRUE(stream);
  const std::vector<app::VideoFrame> frames = drain_frames(*stream->frames);
  ASSERT_EQ(frames.size(), 50u);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    // Frame 10, for example, belongs at 0.4 s. The times come from the index and not from when a
    // frame arrived, so they are compared exactly.
    EXPECT_DOUBLE_EQ(frames[k].timestamp, static_cast<double>(k) / 25.0);
    EXPECT_EQ(frames[k].width, 160u);
    EXPECT_EQ(frames[k].height, 120u);
    // ffmpeg is asked for rgb24, three bytes a pixel, while a frame holds four: the decoder adds
    // the fourth, and it must be 255, fully opaque.
    ASSERT_EQ(frames[k].pixels.size(), 160u * 120u * 4u);
    EXPECT_EQ(frames[k].pixels[3], 255);
  }
  stream->stop();
  EXPECT_TRUE(wait_for_video_threads(seconds(5)));
  const auto lines = log.messages();
  EXPECT_NE(std::ranges::find(lines, "video: decode finished — 50 frames"), lines.end());
  ASSERT_EQ(children().size(), 2u);
}

TEST_F(RealVideoTest, TheClockFollowsTheSamplesTheDummyDeviceTakesMutedToo) {
  app::play_video_element(slots_, 3, server_->url("/clip.mp4"), 2.0F);
  ASSERT_TRUE(player());
  ASSERT_TRUE(player()->stream.sound);
  // This refers into the current run's stream, so it is not read after the final wait, when the
  // run is over.
  const app::VideoSound& sound = *player()->stream.sound;
  ASSERT_TRUE(tick_until([&] { return player()->first_frame_shown; }));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(tick_until([&] { return app::video_current_time(slots_) >= 0.4F; }));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GT(wall, 0.2) << "the device takes the sound in real time";
  EXPECT_TRUE(sound.active.load());
  // 44,100 frames of two samples make 88,200 a second, so 0.4 s is 35,280 samples. The tolerance
  // is there because the device goes on taking samples between the two reads.
  EXPECT_NEAR(player()->current_time, static_cast<double>(sound.samples_played.load()) / 88'200.0, 0.05);
  EXPECT_LE(player()->shown->timestamp, player()->current_time) << "no frame before its time";

  app::video_toggle_mute(slots_);
  const std::uint64_t before = sound.samples_played.load();
  // 8,820 samples are a tenth of a second, enough to show that the count still moves after muting.
  EXPECT_TRUE(tick_until([&] { return sound.samples_played.load() > before + 8'820; }))
      << "muted, the sound is played on unheard";
  EXPECT_TRUE(app::video_is_muted(slots_));
  // The sound ends before the run does; then the wall clock carries the clock to the duration.
  EXPECT_TRUE(tick_until([&] { return !app::current_video_entity(slots_); }));
}

TEST_F(RealVideoTest, ASeekRestartsBothChildrenAtTheNewStart) {
  app::play_video_element(slots_, 3, server_->url("/clip.mp4"), 2.0F);
  ASSERT_TRUE(tick_until([&] { return player()->first_frame_shown; }));
  // Both children must be on record before the copy is taken, or `first` could miss one and its
  // end would go unchecked.
  ASSERT_TRUE(kavelo::test::eventually([&] { return children().size() == 2; }));
  const auto first = children();
  app::seek_video_element(slots_, 0.5F);
  ASSERT_TRUE(kavelo::test::eventually([&] { return children().size() == 4; }));
  for (std::size_t i = 2; i < 4; ++i) {
    // `children()` returns a temporary list, so the arguments are copied out of it; a reference
    // would dangle after this line. Entries 2 and 3 are the restarted pair, and half of 2 s gives
    // them "1.000".
    const std::vector<std::string> arguments = children()[i].arguments;
    const auto input = std::find(arguments.begin(), arguments.end(), "-i");
    ASSERT_GE(input - arguments.begin(), 2);
    EXPECT_EQ(*(input - 2), "-ss");
    EXPECT_EQ(*(input - 1), "1.000");
  }
  for (const VideoChild& child : first) EXPECT_TRUE(kavelo::test::eventually([&] { return reaped(child.pid); })) << child.thread;
  ASSERT_TRUE(tick_until([&] { return player()->first_frame_shown; }));
  EXPECT_NEAR(app::video_current_time(slots_), 1.0F, 0.1F);
}

TEST_F(RealVideoTest, PlayingAnotherElementEndsTheFirstOnesChildren) {
  app::play_video_element(slots_, 3, server_->url("/clip.mp4"), 2.0F);
  ASSERT_TRUE(kavelo::test::eventually([&] { return children().size() == 2; }));
  const auto first = children();
  app::play_video_element(slots_, 4, server_->url("/clip.mp4"), 2.0F);
  for (const VideoChild& child : first) EXPECT_TRUE(kavelo::test::eventually([&] { return reaped(child.pid); })) << child.thread;
  ASSERT_TRUE(kavelo::test::eventually([&] { return children().size() == 4; }));
  EXPECT_EQ(app::current_video_entity(slots_), 4u);
  EXPECT_TRUE(tick_until([&] { return player()->first_frame_shown; }));
}

TEST_F(RealVideoTest, WithoutFfmpegOnPathTheRunStops) {
  // No decoder thread may be running while PATH is changed, since setenv is not safe against other
  // threads reading the environment.
  ASSERT_TRUE(wait_for_video_threads(seconds(5)));
  const std::string path = std::getenv("PATH");
  const auto empty = test::sound_folder() / "no-programs";
  std::filesystem::create_directories(empty);
  ::setenv("PATH", empty.c_str(), 1);
  kavelo::testing::LogCapture log("warn");
  app::play_video_element(slots_, 3, server_->url("/clip.mp4"), 2.0F);
  const bool stopped = tick_until([&] { return !app::current_video_entity(slots_); });
  // The threads have to end before PATH is put back; one still searching could otherwise find
  // ffmpeg after all and start a child.
  wait_for_video_threads(seconds(5));
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(stopped);
  const auto lines = log.messages();
  EXPECT_NE(std::ranges::find(lines, "video: ffmpeg unavailable: no ffmpeg program on PATH"), lines.end());
  EXPECT_TRUE(children().empty());
}

// An MP4 as ffmpeg writes it by default keeps its index after the media: a player must read the end first
// and then come back, which only a server that answers ranges allows.
TEST_F(RealVideoTest, TheLocalServicePlaysAnMp4WithItsIndexAtTheEnd) {
  // In an MP4 "moov" names the index and "mdat" the media. If ffmpeg put the index first, the test
  // would pass without ever needing a range.
  ASSERT_GT(bytes_.find("moov"), bytes_.find("mdat")) << "the clip is not the case this test is for";
  const auto assets = test::sound_folder() / "service-assets";
  std::filesystem::create_directories(assets / "demo");
  std::filesystem::copy_file(clip_, assets / "demo" / "clip.mp4", std::filesystem::copy_options::overwrite_existing);
  auto options = kavelo::testing::quick_service_options();
  options.assets_dir = assets;
  auto started = local_service::Service::start(std::move(options));
  ASSERT_TRUE(started) << started.error();
  auto& service = *started;
  std::ifstream seed_file(KAVELO_DEMO_SEED);
  nlohmann::json seed = nlohmann::json::parse(seed_file);
  // Replaces whatever uploads the demo seed lists with this clip alone. The object key is the one
  // the presign request asks for below, where its slashes are written as %2F.
  seed["uploads"] = nlohmann::json::array({nlohmann::json{{"object_key", "boards/demo-welcome/files/clip"},
                                                          {"board_id", "demo-welcome"},
                                                          {"content_type", "video/mp4"},
                                                          {"asset", "demo/clip.mp4"}}});
  ASSERT_TRUE(service->seed(seed));
  const auto token = service->issue_token("demo-user");
  ASSERT_TRUE(token);
  const auto presigned = kavelo::testing::http_request(service->port(), "GET",
                                               "/api/v1/boards/demo-welcome/files/presign?key=boards%2Fdemo-welcome%2Ffiles%2Fclip",
                                               {{"Authorization", "Bearer " + *token}});
  ASSERT_EQ(presigned.status, 200) << presigned.body;
  const std::string url = nlohmann::json::parse(presigned.body)["url"];

  // The token went with the presign request only; the decoder receives nothing but the address,
  // which must therefore be enough to fetch the clip.
  auto stream = decoder_->open(url, 0.0);
  ASSERT_TRUE(stream);
  EXPECT_EQ(drain_frames(*stream->frames).size(), 50u);
  stream->stop();
  EXPECT_TRUE(wait_for_video_threads(seconds(5)));
}

}  // namespace
}  // namespace kavelo::desktop::media
