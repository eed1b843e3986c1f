/*
 * Replaces the audio, video and beep players with recording ones and gives tests a board whose
 * outgoing records land in a list. SetUp installs the players, and a test then calls open_board
 * before it sends messages or reads the voting settings. Afterwards it inspects what the players
 * and the list have gathered. Time for the handlers comes from the fixture's clock, moved by hand,
 * while the wait for a beep uses real time.
 */
#pragma once

// An active served board "b1" on the open tab whose presence records are captured, with recording players:
// an audio player that keeps its status as the real one would, a decoder whose streams the test feeds, and a
// counted end tone.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/board/board_fixture.hpp"
#include "app/update/update_fixture.hpp"
#include "kavelo/app/board/media_players.hpp"
#include "quillmere/core/plugins/plugin_settings.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace kavelo::app::test {

// Nothing moves the position by itself: a test that needs playback to progress or end writes to
// current.
class RecordingAudio final : public AudioPlayer {
 public:
  struct Play {
    std::uint64_t element;
    std::vector<std::uint8_t> bytes;
    float duration;
  };
  void play(std::uint64_t element, std::vector<std::uint8_t> bytes, float duration) override {
    plays.push_back(Play{element, bytes, duration});
    current = AudioPlaybackStatus{element, 0.0F, duration, AudioState::Playing};
  }
  AudioPlaybackStatus status() const override { return current; }
  // Each call is counted, even when nothing is playing or paused and the state stays as it is.
  void toggle_pause() override {
    ++toggles;
    if (current.state == AudioState::Playing) {
      current.state = AudioState::Paused;
    } else if (current.state == AudioState::Paused) {
      current.state = AudioState::Playing;
    }
  }
  void seek(float fraction) override {
    seeks.push_back(fraction);
    // The fraction is of the whole duration: 0.25 of a duration of 8 gives position 2. It is not
    // clamped.
    current.position = fraction * current.duration;
  }
  // Clears only the status; the recorded plays, seeks and toggles remain for the test to check.
  void stop() override { current = {}; }
  std::optional<std::uint64_t> without_device() const override { return no_device; }

  AudioPlaybackStatus current;
  std::optional<std::uint64_t> no_device;
  std::vector<Play> plays;
  std::vector<float> seeks;
  int toggles = 0;
};

class FedDecoder final : public VideoDecoder {
 public:
  // Succeeds for any address. The offset is only recorded, so the test must feed frames with
  // timestamps that suit it.
  std::optional<VideoStream> open(const std::string& url, double start_offset) override {
    opens.emplace_back(url, start_offset);
    VideoStream stream;
    stream.frames = std::make_shared<FrameChannel>(capacity);
    // Shared with the returned stream, so frames put in here reach the reader. Another open
    // replaces it; keep a copy to go on feeding an earlier stream.
    last = stream.frames;
    return stream;
  }
  // Read when a stream is opened, so set it before that.
  std::size_t capacity = 64;
  std::vector<std::pair<std::string, double>> opens;
  std::shared_ptr<FrameChannel> last;
};

class CountedBeep final : public BeepPlayer {
 public:
  void play_beep() override { count.fetch_add(1); }
  // Atomic so that a beep played on another thread can be counted while the test polls.
  std::atomic<int> count{0};
};

inline VideoFrame frame_at(double timestamp) {
  VideoFrame frame;
  frame.timestamp = timestamp;
  frame.width = 2;
  frame.height = 1;
  // Two pixels by one at four bytes each make 8 bytes.
  frame.pixels.assign(8, 0xFF);
  return frame;
}

class SharedBoardTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    slots().local_user_id = "me";
    slots().media_players->audio = audio;
    slots().media_players->decoder = decoder;
    slots().media_players->beep = beep;
  }
  // This body runs before the members are destroyed, so the video, the active id and the registry
  // are cleared while the board and the players still exist.
  ~SharedBoardTest() override {
    slots().media_players->video.reset();
    slots().active_board_id.reset();
    slots().board_registry.clear();
  }

  // Registers "b1", makes it active and the open tab; `connected` gives it a captured real-time outbox.
  quillmere::renderer::Host& open_board(bool connected = true, std::vector<std::unique_ptr<core::ElementPlugin>> extra = {}) {
    // Replaces any board already held, so call this once per test.
    board.emplace("b1", std::move(extra));
    BoardInstance& instance = *board->instance;
    instance.session_id = "client-a";
    // Without a connection no outbox is set and sent stays empty. The callback holds this fixture,
    // which must outlive its use.
    if (connected) instance.realtime_outbox = [this](const nlohmann::json& value) { sent.push_back(value); };
    quillmere::renderer::Host& host = register_board(slots(), *board);
    slots().active_board_id = "b1";
    state.session.tabs.push_back(OpenTab{std::string("b1"), "Board"});
    // A fixed number, not worked out from the list, so it fits only when one tab was there before
    // the push.
    state.session.active_tab = 1;
    return host;
  }

  // The records sent under a key, in order.
  std::vector<nlohmann::json> sent_under(const std::string& key) const {
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& value : sent) {
      // Keeps the value under the key, not the whole record: {"a":{"x":1}} asked for "a" yields
      // {"x":1}.
      if (value.is_object() && value.contains(key)) found.push_back(value.at(key));
    }
    return found;
  }

  // Null when the board has no plugin settings or none for voting; throws if "b1" was never
  // opened. The pointer leads into the live settings, so fetch it again after sending a message.
  const nlohmann::json* voting_config() {
    const auto& host = *slots().board_registry.at("b1")->engine;
    const auto* settings = host.world.resources.get<core::PluginSettings>();
    if (settings == nullptr) return nullptr;
    const auto found = settings->settings.find("voting");
    return found == settings->settings.end() ? nullptr : &found->second;
  }

  // Polls for at most about one second, 200 times 5 milliseconds, and returns at the first beep.
  // Later beeps are not waited for, and a test that expects none takes the full time.
  int beeps_after_wait() {
    for (int i = 0; i < 200 && beep->count.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return beep->count.load();
  }

  double now() const { return static_cast<double>(clock.now_unix_ms()); }
  // Moves the clock only; a tick has to be sent for handlers to notice.
  void advance_ms(int ms) { clock.advance(std::chrono::milliseconds(ms)); }
  Task tick() { return send<msg::Tick>(); }

  std::shared_ptr<RecordingAudio> audio = std::make_shared<RecordingAudio>();
  std::shared_ptr<FedDecoder> decoder = std::make_shared<FedDecoder>();
  std::shared_ptr<CountedBeep> beep = std::make_shared<CountedBeep>();
  std::optional<FixtureBoard> board;
  std::vector<nlohmann::json> sent;
};

}  // namespace kavelo::app::test
