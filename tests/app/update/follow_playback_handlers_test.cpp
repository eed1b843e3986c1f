/*
 * Handlers for summoning, following and presenting, and for media playback shared between peers,
 * are driven here through a board with recorded doubles. A test sends a message or puts an event
 * into the slots, runs tick() where the work belongs to a frame, and then reads the seeks, plays
 * and opens on the audio and decoder doubles, the jobs the tick returned and the records in sent.
 * Time is moved on with advance_ms, so delays and due moments are exact. Positions in records are
 * seconds, while seeks are fractions of the length.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/plugins/audio_element/components.hpp"

#include "app/update/shared_board_fixture.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "support/log_capture.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;

class FollowHandlersTest : public SharedBoardTest {};

TEST_F(FollowHandlersTest, SummoningSendsTheTargetAndTheViewAndClosesThePicker) {
  auto& host = open_board();
  // These values are exact in binary floating point, so they can be compared with the JSON below
  // without a tolerance.
  host.place_view(12.5F, -4.0F, 2.0F);
  state.board.summon_picker_open = true;
  state.board.summon_query = "ан";
  state.board.side_panel = "summon";
  // No target goes out as null. The second summon shows that a closed picker doesn't hold one
  // back: both are sent.
  send<msg::Summon>(std::nullopt);
  send<msg::Summon>(std::string("u2"));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (json{{"summon", {{"target", nullptr}, {"by", ""}, {"byId", "client-a"}, {"x", 12.5}, {"y", -4.0}, {"zoom", 2.0}}},
                           {"client_id", "client-a"}}));
  EXPECT_EQ(sent[1]["summon"]["target"], "u2");
  EXPECT_FALSE(state.board.summon_picker_open);
  EXPECT_TRUE(state.board.summon_query.empty());
  EXPECT_FALSE(state.board.side_panel);
}

TEST_F(FollowHandlersTest, WithoutAConnectionSummonIsLoggedAndThePickerCloses) {
  open_board(false);
  // The capture has to exist before the message is sent, or the log line would be written with
  // nobody collecting it.
  kavelo::testing::LogCapture logs;
  state.board.summon_picker_open = true;
  send<msg::Summon>(std::nullopt);
  EXPECT_FALSE(state.board.summon_picker_open);
  const auto messages = logs.messages();
  EXPECT_NE(std::ranges::find(messages, "summon skipped: no realtime connection"), messages.end());
}

// Begins with three requests that must change nothing and send nothing. After them, following u3
// and stopping gives exactly two records, the second with a null target. Following the presenter
// sets follow_flag, which following a chosen user leaves false.
TEST_F(FollowHandlersTest, FollowRulesAndStopping) {
  open_board();
  slots().followers.insert("u2");
  send<msg::FollowUser>(std::string("u2"));  // follows this client: cannot be followed back
  send<msg::FollowUser>(std::string("me"));
  send<msg::StopFollowing>();  // nobody followed
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(slots().follow_target);

  send<msg::FollowUser>(std::string("u3"));
  EXPECT_EQ(slots().follow_target, "u3");
  EXPECT_FALSE(slots().follow_flag);
  send<msg::StopFollowing>();
  EXPECT_FALSE(slots().follow_target);
  EXPECT_EQ(sent_under("follow"), (std::vector<json>{{{"target", "u3"}}, {{"target", nullptr}}}));

  slots().presenter = "u4";
  send<msg::FollowPresenter>();
  EXPECT_EQ(slots().follow_target, "u4");
  EXPECT_TRUE(slots().follow_flag);
}

// Without its own id the client can't tell whether the requested user is itself, so the request is
// refused and nothing is sent.
TEST_F(FollowHandlersTest, AnUnknownOwnIdFollowsNobody) {
  open_board();
  slots().local_user_id.clear();
  send<msg::FollowUser>(std::string("u3"));
  EXPECT_FALSE(slots().follow_target);
  EXPECT_TRUE(sent.empty());
}

TEST_F(FollowHandlersTest, PresentingTwiceSendsTrueThenFalse) {
  open_board();
  // A remembered view is put in place first, so that its disappearance can be seen: starting to
  // present has to forget it.
  slots().last_broadcast_view = BroadcastView{1.0F, 2.0F, 1.0F, 0.0};
  send<msg::TogglePresenting>();
  EXPECT_TRUE(slots().presenting);
  EXPECT_FALSE(slots().last_broadcast_view) << "the next frame sends the view at once";
  send<msg::TogglePresenting>();
  EXPECT_FALSE(slots().presenting);
  EXPECT_EQ(sent_under("present"), (std::vector<json>{{{"active", true}}, {{"active", false}}}));
}

// Shared helpers for both directions of playback: one sets what the local player reports, the
// other builds the record a peer would send. Both use a length of 100 s, so a seek fraction times
// 100 is a position in seconds.
class PlaybackTest : public SharedBoardTest {
 protected:
  // An audio element of 100 s that plays here at `position`, shared.
  void playing_audio(std::uint64_t element, float position, bool playing = true) {
    // Writes the player's status directly, with no load or play call, so the recorded plays and
    // seeks hold only what the handlers did.
    audio->current = AudioPlaybackStatus{element, position, 100.0F, playing ? AudioState::Playing : AudioState::Paused};
  }
  // The age is subtracted from the test clock to give sentAt, which stands in for the time the
  // record spent on its way.
  json remote(std::uint64_t element, const std::string& kind, double time, bool playing, double sent_ago_ms) {
    return json{{"entity", element}, {"kind", kind},    {"playing", playing},           {"time", time},
                {"duration", 100.0}, {"url", "https://cdn.example/a.mp3"}, {"objectKey", nullptr},
                {"sentAt", now() - sent_ago_ms}};
  }
};

TEST_F(PlaybackTest, ARemoteStateAddsItsDelayUpToFiveSeconds) {
  open_board();
  // A record at 20 s sent 3 s ago leads to 23 s. One sent 8 s ago leads to 25 s, because at most 5
  // s of the delay are added.
  for (const auto& [ago, expected] : {std::pair{3'000.0, 23.0F}, std::pair{8'000.0, 25.0F}}) {
    playing_audio(5, 0.0F);
    audio->seeks.clear();
    slots().media_playback_events.emplace_back(remote(5, "audio", 20.0, true, ago));
    tick();
    ASSERT_EQ(audio->seeks.size(), 1u);
    EXPECT_NEAR(audio->seeks[0] * 100.0F, expected, 1e-3F);
  }
}

TEST_F(PlaybackTest, SmallDriftsAreLeftAloneAndAPausedStateSeeksExactly) {
  open_board();
  struct Case {
    float local;
    bool playing;
    std::size_t seeks;
  };
  // Against a remote 20 s, a playing sound at 20.3 s is left alone and one at 20.5 s is moved. A
  // paused one is moved even for 0.1 s, since both sides should then show the same place.
  for (const Case c : {Case{20.3F, true, 0u}, Case{20.5F, true, 1u}, Case{20.1F, false, 1u}}) {
    SCOPED_TRACE(c.local);
    playing_audio(5, c.local, c.playing);
    audio->seeks.clear();
    audio->toggles = 0;
    slots().media_playback_events.emplace_back(remote(5, "audio", 20.0, c.playing, 0.0));
    tick();
    EXPECT_EQ(audio->seeks.size(), c.seeks);
    // Both sides already agree on playing or paused, so a toggle here would bring them apart.
    EXPECT_EQ(audio->toggles, 0);
    if (!c.playing) {
      ASSERT_EQ(audio->seeks.size(), 1u);
      EXPECT_FLOAT_EQ(audio->seeks[0], 0.2F);
    }
  }
  // A playing local audio told to pause is paused.
  playing_audio(5, 20.0F, true);
  slots().media_playback_events.emplace_back(remote(5, "audio", 20.0, false, 0.0));
  tick();
  EXPECT_EQ(audio->current.state, AudioState::Paused);
}

// A common start needs two things, the loaded media and the agreed moment, and they may come in
// either order. Both orders are played through, and the sound must start only on a tick that finds
// both.
TEST_F(PlaybackTest, AScheduledStartWaitsForItsMediaAndItsMoment) {
  open_board();
  json announce = remote(5, "audio", 50.0, true, 0.0);
  announce["scheduledStart"] = true;
  slots().media_playback_events.emplace_back(announce);
  EXPECT_EQ(job_names(tick()), std::vector<std::string>{"load_audio_bytes"});
  ASSERT_TRUE(state.board.pending_playback);
  // The start is set 700 ms after the announcement, which gives each peer time to fetch the media.
  EXPECT_EQ(state.board.pending_playback->start_at, now() + 700.0);

  advance_ms(800);
  tick();
  EXPECT_TRUE(audio->plays.empty()) << "the moment passed but the media has not arrived";
  send<msg::AudioBytesLoaded>(Bytes{1, 2, 3}, std::uint64_t{5}, 100.0F);
  EXPECT_TRUE(audio->plays.empty()) << "parked in the pending record";
  // The loaded bytes were only stored in the pending record; it is the next tick that sees the
  // moment has passed and starts them. The announced 50 s of 100 s become the seek to 0.5.
  tick();
  ASSERT_EQ(audio->plays.size(), 1u);
  EXPECT_EQ(audio->plays[0].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(audio->seeks, std::vector<float>{0.5F});
  EXPECT_FALSE(state.board.pending_playback);

  // Media first, moment later.
  audio->current = {};
  slots().media_playback_events.emplace_back(announce);
  tick();
  send<msg::AudioBytesLoaded>(Bytes{4}, std::uint64_t{5}, 0.0F);
  // At 699 ms the count is still the one play from the first half. One millisecond more reaches
  // 700 and starts the second, so the moment itself already counts as due.
  advance_ms(699);
  tick();
  EXPECT_EQ(audio->plays.size(), 1u);
  advance_ms(1);
  tick();
  EXPECT_EQ(audio->plays.size(), 2u);
}

// No tick runs in this test, so everything it checks is done by the load messages themselves.
// Media that match the pending record in both element and kind are stored in it; others play at
// once, and empty ones are ignored.
TEST_F(PlaybackTest, LoadedMediaPlayAtOnceUnlessTheyAreThePendingOnes) {
  open_board();
  state.board.pending_playback = PendingPlayback{5, now() + 700.0, 0.0F, 7.0F, false, std::nullopt, std::nullopt};
  send<msg::AudioBytesLoaded>(Bytes{9}, std::uint64_t{6}, 3.0F);  // another element
  ASSERT_EQ(audio->plays.size(), 1u);
  EXPECT_EQ(audio->plays[0].element, 6u);
  send<msg::AudioBytesLoaded>(Bytes{}, std::uint64_t{7}, 3.0F);  // a failed fetch
  EXPECT_EQ(audio->plays.size(), 1u);
  // For the pending element, empty bytes count as an answer and are stored, unlike the failed
  // fetch above. The length stays 7, as a 0 is not taken for a real duration.
  send<msg::AudioBytesLoaded>(Bytes{}, std::uint64_t{5}, 0.0F);  // the pending one, empty: stored as it is
  EXPECT_EQ(state.board.pending_playback->audio_bytes, Bytes{});
  EXPECT_EQ(state.board.pending_playback->duration, 7.0F) << "a duration of 0 never overwrites";

  state.board.pending_playback = PendingPlayback{5, now() + 700.0, 0.0F, 0.0F, true, std::nullopt, std::nullopt};
  // The element id matches, but the record waits for a video. The bytes therefore don't belong to
  // it and play at once, which brings the count to 2.
  send<msg::AudioBytesLoaded>(Bytes{8}, std::uint64_t{5}, 3.0F);  // audio for a pending video: another kind
  EXPECT_EQ(audio->plays.size(), 2u);
  send<msg::VideoSourceResolved>(std::string(), std::uint64_t{9}, 0.0F);
  EXPECT_TRUE(decoder->opens.empty());
  // The address and the length of 12 s go into the pending record; the decoder stays closed,
  // because opening it now would start before the agreed moment.
  send<msg::VideoSourceResolved>(std::string("https://cdn.example/v.mp4"), std::uint64_t{5}, 12.0F);
  EXPECT_TRUE(decoder->opens.empty());
  EXPECT_EQ(state.board.pending_playback->video_url, "https://cdn.example/v.mp4");
  EXPECT_EQ(state.board.pending_playback->duration, 12.0F);
}

// Each seek reopens the decoder, so dragging only remembers the last fraction and the release does
// the work. The last drag at 0.7 of a 10 s video opens it again at 7 s, and the earlier 0.1 and
// 0.2 leave no trace.
TEST_F(PlaybackTest, SeveralDragsThenAReleaseSeekOnce) {
  open_board();
  send<msg::VideoSourceResolved>(std::string("https://cdn.example/v.mp4"), std::uint64_t{3}, 10.0F);
  ASSERT_EQ(decoder->opens.size(), 1u);
  // A release with no drag before it has no fraction to go to and must not reopen the video.
  send<msg::VideoSeekReleased>();  // nothing dragged
  EXPECT_EQ(decoder->opens.size(), 1u);
  send<msg::VideoSeekDragged>(0.1F);
  send<msg::VideoSeekDragged>(0.2F);
  send<msg::VideoSeekDragged>(0.7F);
  EXPECT_EQ(decoder->opens.size(), 1u);
  send<msg::VideoSeekReleased>();
  ASSERT_EQ(decoder->opens.size(), 2u);
  EXPECT_NEAR(decoder->opens[1].second, 7.0, 1e-5);
  EXPECT_FALSE(state.board.video_seek_pending);
}

// Mute and pause are flags on the player, which exists only once a video source has been resolved.
// Toggling before that has to be harmless, and later the mute flag must change even with no sound
// to silence.
TEST_F(PlaybackTest, MutingWithoutSoundOnlyFlipsTheFlag) {
  open_board();
  send<msg::ToggleVideoMute>();  // no player: nothing
  send<msg::VideoSourceResolved>(std::string("https://cdn.example/v.mp4"), std::uint64_t{3}, 10.0F);
  send<msg::ToggleVideoMute>();
  EXPECT_TRUE(slots().media_players->video->muted);
  send<msg::ToggleVideoPause>();
  EXPECT_TRUE(video_is_paused(slots()));
}

TEST_F(PlaybackTest, AStoredDurationOfZeroTakesTheDecodersWhilePlaying) {
  std::vector<std::unique_ptr<core::ElementPlugin>> extra;
  // Registers the audio.source component so the board can store it and give it back as JSON. It
  // claims no entities, so it adds nothing else to the board.
  class AudioSourcePlugin final : public core::ElementPlugin {
   public:
    std::string_view kind() const override { return "audio"; }
    bool owns(const core::WorldContext&, core::Entity) const override { return false; }
    void register_components(core::ComponentRegistry& components) const override {
      components.register_factory(std::make_unique<KeptJsonFactory>("audio.source"));
    }
  };
  // The plugins are handed over when the board is opened, so the list must be complete before that
  // call.
  extra.push_back(std::make_unique<AudioSourcePlugin>());
  auto& host = open_board(true, std::move(extra));
  const core::Entity entity = kavelo::test::spawn_box(host.world, 0, 0, 10, 10);
  host.wire_id_for_entity(entity);
  put_component(host, entity, json{{"type", "audio.source"}, {"duration", 0.0}, {"url", "https://cdn.example/a.mp3"}});
  const std::uint64_t id = host.world.wire_id(entity);
  // The player reports 42.5 s for an element whose stored duration is 0, and the next tick writes
  // that length into the component.
  audio->current = AudioPlaybackStatus{id, 1.0F, 42.5F, AudioState::Playing};
  tick();
  const auto stored = host.component_registry->serialize_component(host.world, entity, "audio.source");
  ASSERT_TRUE(stored);
  EXPECT_FLOAT_EQ((*stored)["duration"].get<float>(), 42.5F);
  // Only the duration may change: the write has to carry over the other stored fields, such as the
  // address.
  EXPECT_EQ((*stored)["url"], "https://cdn.example/a.mp3");

  // A stored length above 0.01 s is the element's own: the player's does not replace it.
  put_component(host, entity, json{{"type", "audio.source"}, {"duration", 0.5}, {"url", "https://cdn.example/a.mp3"}});
  tick();
  EXPECT_FLOAT_EQ((*host.component_registry->serialize_component(host.world, entity, "audio.source"))["duration"].get<float>(), 0.5F);
}

// A video of 0.1 s has frames at 0 and 0.05 s, after which its stream closes. At 60 ms the second
// frame is shown, and the entity stays because 0.06 s is short of the length. At 110 ms the length
// is passed and the video is gone. The end of the stream alone must not stop it, or the last frame
// would vanish early.
TEST_F(PlaybackTest, AFinishedVideoStopsWhenTheClockPassesItsDuration) {
  open_board();
  send<msg::VideoSourceResolved>(std::string("https://cdn.example/v.mp4"), std::uint64_t{3}, 0.1F);
  decoder->last->send(frame_at(0.0));
  decoder->last->send(frame_at(0.05));
  decoder->last->close();
  tick();
  ASSERT_TRUE(current_video_entity(slots()));
  EXPECT_EQ(slots().media_players->video->generation, 1u);
  advance_ms(60);
  tick();
  EXPECT_EQ(slots().media_players->video->generation, 2u);
  EXPECT_TRUE(current_video_entity(slots())) << "finished, but its time has not passed";
  advance_ms(50);
  tick();
  EXPECT_FALSE(current_video_entity(slots()));
}

TEST_F(PlaybackTest, ALateTickSkipsStaleFramesAndHandsOverTheLastDueOne) {
  open_board();
  send<msg::VideoSourceResolved>(std::string("https://cdn.example/v.mp4"), std::uint64_t{3}, 10.0F);
  // At 30 frames a second, 510 ms makes frame 15 at 0.5 s the last one due. Frame 16 at about
  // 0.533 s is already taken from the stream but not yet due, so it waits in pending.
  for (int i = 0; i < 30; ++i) decoder->last->send(frame_at(i / 30.0));
  tick();  // first frame at once
  EXPECT_EQ(slots().media_players->video->shown->timestamp, 0.0);
  advance_ms(510);
  tick();
  const VideoPlayer& player = *slots().media_players->video;
  // The generation rises once per frame handed over, not per frame read: the frames skipped on the
  // way to the fifteenth do not count.
  EXPECT_EQ(player.generation, 2u) << "one hand-over for the late tick";
  EXPECT_NEAR(player.shown->timestamp, 15.0 / 30.0, 1e-9);
  ASSERT_TRUE(player.pending);
  EXPECT_GT(player.pending->timestamp, 0.5);
}

TEST_F(PlaybackTest, APausedVideoShowsOnlyItsFirstFrame) {
  open_board();
  send<msg::VideoSourceResolved>(std::string("https://cdn.example/v.mp4"), std::uint64_t{3}, 10.0F);
  // The pause comes before any frame has arrived. The first frame is shown all the same, so the
  // player has a picture, but 500 ms and two ticks bring no other, although two more are ready.
  send<msg::ToggleVideoPause>();
  for (int i = 0; i < 3; ++i) decoder->last->send(frame_at(i / 30.0));
  advance_ms(500);
  tick();
  tick();
  EXPECT_EQ(slots().media_players->video->generation, 1u);
}

// An address from a peer's record is taken by its form: web addresses and relative paths start a
// load, while the other schemes tried here start none and leave no media source behind. An object
// key still leads to a load when the address beside it is refused.
TEST_F(PlaybackTest, APeersLocalUrlNeverReachesThePlayer) {
  open_board();
  // The upper-case entry shows that the case of the scheme makes no difference.
  for (const std::string url : {"file:///etc/passwd", "FILE:/x", "smb://host/x", "javascript:alert(1)"}) {
    SCOPED_TRACE(url);
    json state_json = remote(11, "audio", 0.0, true, 0.0);
    state_json["url"] = url;
    slots().media_playback_events.emplace_back(state_json);
    EXPECT_TRUE(job_names(tick()).empty());
    EXPECT_FALSE(slots().media_sources.contains(11));
  }
  json keyed = remote(11, "audio", 0.0, true, 0.0);
  keyed["url"] = "file:///etc/passwd";
  keyed["objectKey"] = "boards/b1/a.mp3";
  slots().media_playback_events.emplace_back(keyed);
  EXPECT_EQ(job_names(tick()), std::vector<std::string>{"load_audio_bytes"}) << "the object key is still presigned";
  // The refused address is stored as empty, so the source is left with the object key alone.
  EXPECT_EQ(slots().media_sources.at(11).url, "");
  // The last entry has a colon in its query. Only a colon that ends a scheme counts, so it is
  // still read as a relative path.
  for (const std::string url : {"https://cdn.example/a.mp3", "/assets/a.mp3", "media/a.mp3?x=1:2"}) {
    SCOPED_TRACE(url);
    json state_json = remote(12, "audio", 0.0, true, 0.0);
    state_json["url"] = url;
    slots().media_playback_events.emplace_back(state_json);
    EXPECT_EQ(job_names(tick()), std::vector<std::string>{"load_audio_bytes"});
  }
}

TEST_F(PlaybackTest, ClicksOnASharedElementAnnounceACommonStartOrItsPosition) {
  open_board();
  // Membership in this set decides whether a click concerns the peers. Element 8 at the end is not
  // in it and sends nothing.
  slots().shared_playback_set.insert(5);
  slots().media_events.push_back(NamedEvent{"audio_play", json{{"entity", 5}, {"url", "https://cdn.example/a.mp3"}, {"duration", 100}}});
  EXPECT_EQ(job_names(tick()), std::vector<std::string>{"load_audio_bytes"});
  ASSERT_EQ(sent_under("mediaPlayback").size(), 1u);
  json announced = sent_under("mediaPlayback")[0];
  EXPECT_EQ(announced["scheduledStart"], true);
  EXPECT_EQ(announced["time"], 0.0);
  EXPECT_TRUE(announced["objectKey"].is_null());
  // The time goes out as whole milliseconds, so the clock value is cut to an integer before
  // comparing.
  EXPECT_EQ(announced["sentAt"], static_cast<std::uint64_t>(now()));
  ASSERT_TRUE(state.board.pending_playback);

  // Loaded: the click pauses and tells where it stands.
  playing_audio(5, 30.0F);
  slots().media_events.push_back(NamedEvent{"audio_play", json{{"entity", 5}}});
  tick();
  EXPECT_EQ(audio->current.state, AudioState::Paused);
  ASSERT_EQ(sent_under("mediaPlayback").size(), 2u);
  EXPECT_EQ(sent_under("mediaPlayback")[1]["playing"], false);
  EXPECT_EQ(sent_under("mediaPlayback")[1]["time"], 30.0);

  // A seek at the bar's end goes to 1; a bar of no length to 0.
  slots().media_events.push_back(NamedEvent{"audio_seek", json{{"entity", 5}, {"worldX", 200}, {"worldY", 0}, {"barStartX", 0},
                                                               {"barStartY", 0}, {"barDirX", 1}, {"barDirY", 0}, {"barLen", 100}}});
  slots().media_events.push_back(NamedEvent{"audio_seek", json{{"entity", 5}, {"worldX", 50}, {"barDirX", 1}, {"barDirY", 0}, {"barLen", 0}}});
  tick();
  EXPECT_EQ(audio->seeks, (std::vector<float>{1.0F, 0.0F}));

  // An element that is not shared loads and plays at once, announcing nothing.
  slots().media_events.push_back(NamedEvent{"audio_play", json{{"entity", 8}, {"url", "https://cdn.example/b.mp3"}}});
  // Taken before the tick, since the earlier clicks have already left records in sent.
  const std::size_t before = sent.size();
  EXPECT_EQ(job_names(tick()), std::vector<std::string>{"load_audio_bytes"});
  EXPECT_EQ(sent.size(), before);
}

// The same message adds an element to the shared set and takes it out again, so the state before
// each call matters. Only adding something that is playing right now sends a record; adding an
// idle or paused one and taking one out are silent.
TEST_F(PlaybackTest, SharingAPlayingElementPublishesAtOnce) {
  open_board();
  send<msg::ToggleSharedPlayback>(std::uint64_t{5});  // nothing plays
  EXPECT_TRUE(sent.empty());
  // Takes the element out again, so that the next toggle, made with the sound playing, is an
  // addition.
  send<msg::ToggleSharedPlayback>(std::uint64_t{5});
  playing_audio(5, 12.0F);
  send<msg::ToggleSharedPlayback>(std::uint64_t{5});
  ASSERT_EQ(sent_under("mediaPlayback").size(), 1u);
  EXPECT_EQ(sent_under("mediaPlayback")[0]["time"], 12.0);
  EXPECT_EQ(sent_under("mediaPlayback")[0]["kind"], "audio");
  send<msg::ToggleSharedPlayback>(std::uint64_t{5});  // taken out: nothing
  EXPECT_EQ(sent_under("mediaPlayback").size(), 1u);

  send<msg::VideoSourceResolved>(std::string("https://cdn.example/v.mp4"), std::uint64_t{3}, 10.0F);
  send<msg::ToggleVideoPause>();
  send<msg::ToggleSharedPlayback>(std::uint64_t{3});  // a paused video is added silently
  EXPECT_EQ(sent_under("mediaPlayback").size(), 1u);
  // Takes the paused video out; after it resumes, the next toggle adds it while it plays and sends
  // the second record.
  send<msg::ToggleSharedPlayback>(std::uint64_t{3});
  send<msg::ToggleVideoPause>();
  send<msg::ToggleSharedPlayback>(std::uint64_t{3});
  ASSERT_EQ(sent_under("mediaPlayback").size(), 2u);
  EXPECT_EQ(sent_under("mediaPlayback")[1]["kind"], "video");
}

// Which player follows a peer's record, and the kind a record names, come from the kinds' rules: with the
// rules of a toy kind played by the sound player alone, a record of "audio" is nobody's, one of the toy
// kind moves the sound, and the records sent name the toy kind.
TEST_F(PlaybackTest, TheSoundPlayerFollowsAndNamesTheKindItsRulesSayItPlays) {
  ElementKindRules toy;
  toy.kind = "toy-sound";
  toy.player = MediaPlayer::Audio;
  std::vector<ElementKindRules> kinds;
  kinds.push_back(std::move(toy));
  // This registry replaces the built-in kinds entirely, so "audio" no longer names anything the
  // sound player plays.
  slots().element_rules = std::make_shared<const ElementRules>(std::move(kinds));
  open_board();
  playing_audio(5, 30.0F);
  slots().media_playback_events.emplace_back(remote(5, "audio", 20.0, false, 0.0));
  tick();
  // The record names the loaded element and asks for a pause at another place, so only its kind
  // can be the reason it is ignored.
  EXPECT_TRUE(audio->seeks.empty());
  EXPECT_EQ(audio->toggles, 0);

  slots().media_playback_events.emplace_back(remote(5, "toy-sound", 20.0, false, 0.0));
  tick();
  EXPECT_EQ(audio->current.state, AudioState::Paused);
  ASSERT_EQ(audio->seeks.size(), 1u);
  // The same record under the toy kind's name is followed: the sound pauses, and 20 s of 100 s
  // becomes 0.2.
  EXPECT_FLOAT_EQ(audio->seeks[0], 0.2F);

  playing_audio(5, 12.0F);
  send<msg::ToggleSharedPlayback>(std::uint64_t{5});
  ASSERT_EQ(sent_under("mediaPlayback").size(), 1u);
  EXPECT_EQ(sent_under("mediaPlayback")[0]["kind"], "toy-sound");
}

// The seek fraction is the distance along the bar's unit direction over the bar's length in world units.
TEST_F(PlaybackTest, ASeekTakesTheFractionOfTheBarUnderTheClick) {
  open_board();
  struct Case {
    const char* name;
    json bar;
    float fraction;
  };
  // The direction built from these has length 1, as the fraction formula needs. A click 150 units
  // along it on a bar of 200 gives 150 / 200 = 0.75 whatever the angle.
  const double c = std::cos(0.5);
  const double s = std::sin(0.5);
  // The first row works out as (76 - 10) / 264 = 0.25. Clicks beyond either end are held at 1 and
  // 0, and a length of zero or less gives 0 instead of a division.
  const std::vector<Case> cases{
      {"a unit bar of 264", json{{"worldX", 76}, {"worldY", 9}, {"barStartX", 10}, {"barStartY", 9}, {"barDirX", 1}, {"barDirY", 0}, {"barLen", 264}}, 0.25F},
      {"a turned bar", json{{"worldX", 5 + 150 * c}, {"worldY", 7 + 150 * s}, {"barStartX", 5}, {"barStartY", 7}, {"barDirX", c}, {"barDirY", s}, {"barLen", 200}}, 0.75F},
      {"past the end", json{{"worldX", 900}, {"worldY", 0}, {"barStartX", 0}, {"barStartY", 0}, {"barDirX", 1}, {"barDirY", 0}, {"barLen", 264}}, 1.0F},
      {"before the start", json{{"worldX", -30}, {"worldY", 0}, {"barStartX", 0}, {"barStartY", 0}, {"barDirX", 1}, {"barDirY", 0}, {"barLen", 264}}, 0.0F},
      {"a bar of no length", json{{"worldX", 3}, {"worldY", 0}, {"barStartX", 0}, {"barStartY", 0}, {"barDirX", 1}, {"barDirY", 0}, {"barLen", 0}}, 0.0F},
      {"a negative length", json{{"worldX", 3}, {"worldY", 0}, {"barStartX", 0}, {"barStartY", 0}, {"barDirX", 1}, {"barDirY", 0}, {"barLen", -5}}, 0.0F},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    playing_audio(5, 0.0F);
    audio->seeks.clear();
    json payload = row.bar;
    payload["entity"] = 5;
    slots().media_events.push_back(NamedEvent{"audio_seek", payload});
    tick();
    ASSERT_EQ(audio->seeks.size(), 1u);
    EXPECT_NEAR(audio->seeks[0], row.fraction, 1e-5);
  }
}

// The position and state live in an AudioPlayback component that the tick writes to the card of
// the loaded sound. At most one of the two cards has it at a time, so when the sound moves on, the
// component must leave the card it was on.
TEST_F(PlaybackTest, TheCardOfTheLoadedSoundCarriesItsPositionAndState) {
  namespace audio_element = quillmere::plugins::audio_element;
  auto& host = open_board();
  const auto card = [&host](float x) {
    const core::Entity entity = kavelo::test::spawn_box(host.world, x, 0, 10, 10);
    // The player names its element by wire id, so the card is given one before the ids are read
    // below.
    host.wire_id_for_entity(entity);
    EXPECT_TRUE(host.world.insert_component(entity, audio_element::AudioSource{}));
    return entity;
  };
  const core::Entity first = card(0);
  const core::Entity second = card(50);
  const std::uint64_t first_id = host.world.wire_id(first);
  const std::uint64_t second_id = host.world.wire_id(second);
  const auto playback = [&host](core::Entity entity) -> std::optional<audio_element::AudioPlayback> {
    if (auto found = host.world.get<audio_element::AudioPlayback>(entity)) return *found;
    return std::nullopt;
  };

  audio->current = AudioPlaybackStatus{first_id, 3.5F, 10.0F, AudioState::Playing};
  tick();
  // The second field is 1 while the sound plays and 0 while it is paused.
  EXPECT_EQ(playback(first), (audio_element::AudioPlayback{3.5F, 1}));
  EXPECT_FALSE(playback(second));

  audio->current = AudioPlaybackStatus{first_id, 4.0F, 10.0F, AudioState::Paused};
  // Clears the marks of the earlier writes, so the change found after the tick can only come from
  // that tick.
  host.world.changes.clear();
  tick();
  EXPECT_EQ(playback(first), (audio_element::AudioPlayback{4.0F, 0}));
  EXPECT_TRUE(host.world.changes.changed_entities_of<audio_element::AudioPlayback>().contains(first)) << "the write is marked";

  // Another card's sound replaces the first: the first shows its start again.
  audio->current = AudioPlaybackStatus{second_id, 0.5F, 10.0F, AudioState::Playing};
  tick();
  EXPECT_FALSE(playback(first));
  EXPECT_EQ(playback(second), (audio_element::AudioPlayback{0.5F, 1}));

  audio->current = AudioPlaybackStatus{};
  tick();
  EXPECT_FALSE(playback(second)) << "nothing loaded";
}

}  // namespace
// A card whose sound found no output device shows "Нет звукового устройства" in place of its time; the
// notice moves with the next failed card and goes once a start found a device.
TEST_F(PlaybackTest, ACardWithoutASoundDeviceSaysSo) {
  namespace audio_element = quillmere::plugins::audio_element;
  auto& host = open_board();
  const auto card = [&host](float x) {
    const core::Entity entity = kavelo::test::spawn_box(host.world, x, 0, 10, 10);
    host.wire_id_for_entity(entity);
    EXPECT_TRUE(host.world.insert_component(entity, audio_element::AudioSource{}));
    return entity;
  };
  const core::Entity first = card(0);
  const core::Entity second = card(50);
  const auto notice = [&host](core::Entity entity) -> std::string {
    if (auto found = host.world.get<audio_element::AudioNotice>(entity)) return found->text;
    // Tells a card with no notice component from one whose notice has an empty text.
    return "(none)";
  };
  audio->no_device = host.world.wire_id(first);
  tick();
  EXPECT_EQ(notice(first), "Нет звукового устройства");
  EXPECT_EQ(notice(second), "(none)");
  audio->no_device = host.world.wire_id(second);
  tick();
  EXPECT_EQ(notice(first), "(none)");
  EXPECT_EQ(notice(second), "Нет звукового устройства");
  audio->no_device.reset();
  tick();
  EXPECT_EQ(notice(second), "(none)");
}

}  // namespace kavelo::app::test
