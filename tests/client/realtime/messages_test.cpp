/*
 * Checks how the realtime client reads incoming frames, writes outgoing ones, builds and parses
 * its WebSocket addresses and tracks unconfirmed commits, all in memory without a socket. Most
 * incoming tests pass one frame through handle(), which runs handle_incoming_text against fresh
 * channels and collects what came out. What carries over from one frame to the next is what a test
 * passes in itself: the last seq and an UnconfirmedCommits. The tests at the end drive
 * UnconfirmedCommits directly, once against a plain list and once against a CPU time limit.
 */
#include <algorithm>
#include <numeric>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/cpu_timing.hpp"
#include "support/log_capture.hpp"
#include "quillmere/client/realtime/messages.hpp"
#include "quillmere/client/realtime/ws_target.hpp"

namespace {

using nlohmann::json;
using namespace quillmere::client;

// Frames and previews that carry this id count as the client's own.
constexpr std::string_view own_session = "own-session";

// One incoming frame handled against fresh channels; what came out of them.
struct Handled {
  FrameVerdict verdict = FrameVerdict::Continue;
  // The context refers to this field, so handle_incoming_text advances it in place.
  std::int64_t last_seq = 0;
  std::vector<RealtimeEvent> events;
  std::vector<RemotePreview> previews;
  std::vector<ParticipantList> participants;
};

// The receiving ends live until the function returns, so forwarding a frame does not fail here;
// AFailedForwardEndsWithoutAdvancing sets up its own channels for that. The channels are emptied
// with try_receive after the frame is handled, so a frame that forwards nothing gives empty lists
// and does not block.
Handled handle(std::string_view text, std::int64_t last_seq = 0, UnconfirmedCommits* unconfirmed = nullptr) {
  auto [events_tx, events_rx] = make_channel<RealtimeEvent>();
  auto [presence_tx, presence_rx] = make_channel<RemotePreview>();
  auto [participants_tx, participants_rx] = make_channel<ParticipantList>();
  Handled handled;
  // Set before the context is made: it is the seq the frame's own seq is compared with.
  handled.last_seq = last_seq;
  IncomingContext context{own_session, handled.last_seq, events_tx, presence_tx, participants_tx, unconfirmed};
  handled.verdict = handle_incoming_text(text, context);
  while (auto event = events_rx.try_receive()) handled.events.push_back(std::move(*event));
  while (auto preview = presence_rx.try_receive()) handled.previews.push_back(std::move(*preview));
  while (auto list = participants_rx.try_receive()) handled.participants.push_back(std::move(*list));
  return handled;
}

// Serves as input and as expected output: the decoded command is turned back into JSON and must
// equal it.
const json despawn = {{"type", "despawn"}, {"entity", 4294967297}};

// A discarded json value as `seq` leaves the key out altogether, which a null would not do. That
// lets the table below hold frames without a seq and frames with an odd one side by side.
std::string commit(json seq, std::string_view session, json payload) {
  json message = {{"type", "commit"}, {"session_id", session}, {"payload", std::move(payload)}};
  if (!seq.is_discarded()) message["seq"] = std::move(seq);
  return message.dump();
}

json actions_payload() { return {{"actions", json::array({{{"forward", json::array({despawn})}}})}}; }

TEST(RealtimeIncoming, CommitsByTheirSeqAndSession) {
  struct Case {
    const char* name;
    std::string text;
    std::int64_t last_seq;
    std::int64_t expected_seq;
    // Relies on the order of the variant's alternatives: Commands at 0 and Ops at 1.
    std::size_t event_index;  // variant index of the one event, or npos for none
  };
  const std::size_t none = std::string::npos;
  // A non-empty "ops" list is forwarded as it is; an empty or absent one makes the handler turn to
  // "actions".
  const json ops_payload = {{"ops", json::array({{{"op", "delete"}}})}};
  // A commit counts when its seq is above the last one: with 10 as the last, 11 is taken and 10 is
  // not. A seq that is no integer in the signed 64-bit range counts as 0. Those rows start at 0,
  // and 0 is not above 0, so they are ignored too; 12.0 is a whole number but still a JSON float.
  const Case cases[] = {
      {"ops forwarded as Ops", commit(11, "other", ops_payload), 10, 11, 1},
      {"empty ops gives commands", commit(11, "other", json{{"ops", json::array()}, {"actions", actions_payload()["actions"]}}), 10, 11, 0},
      {"no ops gives commands", commit(11, "other", actions_payload()), 10, 11, 0},
      {"seq equal to the last is ignored", commit(10, "other", ops_payload), 10, 10, none},
      {"seq below the last is ignored", commit(3, "other", ops_payload), 10, 10, none},
      {"missing seq counts as 0", commit(json(json::value_t::discarded), "other", ops_payload), 0, 0, none},
      {"fractional seq counts as 0", commit(12.0, "other", ops_payload), 0, 0, none},
      {"seq beyond the signed range counts as 0", commit(json(18446744073709551615ULL), "other", ops_payload), 0, 0, none},
      {"own session only advances the seq", commit(11, own_session, ops_payload), 10, 11, none},
      {"nothing to forward still advances the seq", commit(11, "other", json::object()), 10, 11, none},
      {"a commit without session is another's", R"({"type":"commit","seq":4,"payload":{"ops":[1]}})", 0, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Handled handled = handle(c.text, c.last_seq);
    EXPECT_EQ(handled.verdict, FrameVerdict::Continue);
    // Checked in each row, also where nothing is forwarded: an own commit and an empty payload
    // both move the seq from 10 to 11.
    EXPECT_EQ(handled.last_seq, c.expected_seq);
    if (c.event_index == none) {
      EXPECT_TRUE(handled.events.empty());
    } else {
      ASSERT_EQ(handled.events.size(), 1u);
      EXPECT_EQ(handled.events[0].value.index(), c.event_index);
    }
  }
}

TEST(RealtimeIncoming, OpsAreForwardedUnchangedAndCommandsDecoded) {
  const json ops = json::array({{{"op", "set_field"}, {"x", 1}}, {{"op", "delete"}}});
  Handled handled = handle(commit(5, "other", {{"ops", ops}}));
  ASSERT_EQ(handled.events.size(), 1u);
  // The list is wrapped in a json value so that it can be compared with the array that was sent,
  // including the fields of each op.
  EXPECT_EQ(json(std::get<RealtimeEvent::Ops>(handled.events[0].value).ops), ops);

  handled = handle(commit(6, "other", actions_payload()));
  ASSERT_EQ(handled.events.size(), 1u);
  const auto& commands = std::get<RealtimeEvent::Commands>(handled.events[0].value).commands;
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(quillmere::core::world_command_to_json(commands[0]), despawn);
}

TEST(RealtimeIncoming, AFailedForwardEndsWithoutAdvancing) {
  auto [events_tx, events_rx] = make_channel<RealtimeEvent>();
  auto [presence_tx, presence_rx] = make_channel<RemotePreview>();
  auto [participants_tx, participants_rx] = make_channel<ParticipantList>();
  { auto gone = std::move(events_rx); }
  // The receiver of events has just been destroyed, so a send into that channel fails from here
  // on.
  std::int64_t last_seq = 4;
  IncomingContext context{own_session, last_seq, events_tx, presence_tx, participants_tx, nullptr};
  EXPECT_EQ(handle_incoming_text(commit(5, "other", {{"ops", json::array({1})}}), context), FrameVerdict::Stop);
  // The commit was not delivered, so it must not count as seen; a later catch-up from seq 4 can
  // still bring it.
  EXPECT_EQ(last_seq, 4);
  // An own commit forwards nothing, so it goes on even then.
  EXPECT_EQ(handle_incoming_text(commit(6, own_session, json::object()), context), FrameVerdict::Continue);
  EXPECT_EQ(last_seq, 6);
}

TEST(RealtimeIncoming, IdOrdinalOnlyFromANonNegativeInteger) {
  // 0 is a valid ordinal, so "no event" is written as nullopt. The whole number 2.0 is refused
  // because it is a JSON float, and "7" because it is a string.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {R"({"type":"id_ordinal","ordinal":7})", 7}, {R"({"type":"id_ordinal","ordinal":0})", 0},
      {R"({"type":"id_ordinal","ordinal":2.0})", std::nullopt}, {R"({"type":"id_ordinal","ordinal":-5})", std::nullopt},
      {R"({"type":"id_ordinal","ordinal":"7"})", std::nullopt}, {R"({"type":"id_ordinal"})", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const Handled handled = handle(text);
    if (!expected) {
      EXPECT_TRUE(handled.events.empty());
      continue;
    }
    ASSERT_EQ(handled.events.size(), 1u);
    EXPECT_EQ(std::get<RealtimeEvent::IdOrdinal>(handled.events[0].value).ordinal, *expected);
  }
}

TEST(RealtimeIncoming, PreviewUserIdsAndOwnPreviews) {
  struct Case {
    const char* name;
    json message;
    std::optional<std::string> user_id;  // nothing: not forwarded
  };
  // Its client_id differs from own_session, so it passes as somebody else's preview.
  const json payload = {{"client_id", "other"}, {"cursor", {1, 2}}};
  // The presence of "user_id" decides, not its type: with the number 5 there the result is an
  // empty id, and "userId" is not tried. A preview is recognised as the client's own by the
  // client_id in its payload; a payload without one is still forwarded.
  const Case cases[] = {
      {"user_id", {{"type", "preview"}, {"user_id", "u1"}, {"payload", payload}}, "u1"},
      {"userId without user_id", {{"type", "preview"}, {"userId", "u2"}, {"payload", payload}}, "u2"},
      {"user_id wins over userId", {{"type", "preview"}, {"user_id", "u1"}, {"userId", "u2"}, {"payload", payload}}, "u1"},
      {"numeric user_id gives empty", {{"type", "preview"}, {"user_id", 5}, {"userId", "u2"}, {"payload", payload}}, ""},
      {"own client id skipped", {{"type", "preview"}, {"user_id", "u1"}, {"payload", {{"client_id", own_session}}}}, std::nullopt},
      {"null payload skipped", {{"type", "preview"}, {"user_id", "u1"}, {"payload", nullptr}}, std::nullopt},
      {"absent payload skipped", {{"type", "preview"}, {"user_id", "u1"}}, std::nullopt},
      {"payload without client id", {{"type", "preview"}, {"user_id", "u1"}, {"payload", {{"x", 1}}}}, "u1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Handled handled = handle(c.message.dump());
    if (!c.user_id) {
      EXPECT_TRUE(handled.previews.empty());
      continue;
    }
    ASSERT_EQ(handled.previews.size(), 1u);
    EXPECT_EQ(handled.previews[0].user_id, *c.user_id);
    // The payload is passed on whole, with its client_id still in it.
    EXPECT_EQ(handled.previews[0].payload, c.message["payload"]);
  }
}

TEST(RealtimeIncoming, CursorsSkipTheOwnClientAndKeepOrder) {
  // Of the five entries, the first and fourth get through. The second is the client's own, the
  // third is not an object and the fifth has a null payload; a bad entry is skipped without ending
  // the list, as "b" after it shows.
  const json message = {{"type", "cursors"},
                        {"users", json::array({{{"user_id", "a"}, {"payload", {{"client_id", "s1"}}}},
                                               {{"user_id", "me"}, {"payload", {{"client_id", own_session}}}},
                                               "not an object",
                                               {{"userId", "b"}, {"payload", {{"x", 1}}}},
                                               {{"user_id", "c"}, {"payload", nullptr}}})}};
  const Handled handled = handle(message.dump());
  ASSERT_EQ(handled.previews.size(), 2u);
  EXPECT_EQ(handled.previews[0].user_id, "a");
  EXPECT_EQ(handled.previews[1].user_id, "b");
  // Without "users" there is nothing to forward, and the frame is not an error.
  EXPECT_TRUE(handle(R"({"type":"cursors"})").previews.empty());
}

TEST(RealtimeIncoming, SessionsUpdateGivesTheParticipantList) {
  // "username" fills the display name when "display_name" is absent. The second user has no
  // user_id and is left out of the list.
  Handled handled = handle(R"({"type":"sessions_update","users":[{"user_id":"u","username":"n"},{"display_name":"x"}]})");
  ASSERT_EQ(handled.participants.size(), 1u);
  ASSERT_EQ(handled.participants[0].size(), 1u);
  EXPECT_EQ(handled.participants[0][0].user_id, "u");
  EXPECT_EQ(handled.participants[0][0].display_name, "n");

  // A missing or wrongly typed "users" still sends one list, an empty one. So the receiver is told
  // that nobody is there, whereas a cursors frame without users sends nothing.
  for (const char* text : {R"({"type":"sessions_update"})", R"({"type":"sessions_update","users":{}})"}) {
    handled = handle(text);
    ASSERT_EQ(handled.participants.size(), 1u) << text;
    EXPECT_TRUE(handled.participants[0].empty()) << text;
  }
}

TEST(RealtimeIncoming, ResyncLogsForwardsAndStops) {
  // Has to exist before the frame is handled to catch its log line.
  kavelo::testing::LogCapture capture;
  const Handled handled = handle(R"({"type":"resync"})", 9);
  EXPECT_EQ(handled.verdict, FrameVerdict::Stop);
  ASSERT_EQ(handled.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<RealtimeEvent::Resync>(handled.events[0].value));
  // The seq stays at 9, since a resync frame brings no commit.
  EXPECT_EQ(handled.last_seq, 9);
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"warning quillmere_client: realtime: server requested resync (lagged) — reloading"});
}

TEST(RealtimeIncoming, MalformedOrUnknownTextChangesNothing) {
  // 600 arrays inside one another are well-formed JSON, so this frame is turned down for its depth
  // and not for its syntax.
  std::string deep(600, '[');
  deep += std::string(600, ']');
  const std::string deep_commit = R"({"type":"commit","seq":99,"session_id":"o","payload":{"ops":[)" + deep + "]}}";
  // The frames cover text that is not JSON, a top-level array, a missing or non-string type, types
  // that are not acted on, a cut-off object and a string with the byte 0xFF, which is not valid
  // UTF-8.
  for (const std::string& text : {std::string("not json"), std::string(R"(["commit"])"), std::string(R"({"seq":5})"),
                                  std::string(R"({"type":5,"seq":5})"), std::string(R"({"type":"ack","seq":50})"),
                                  std::string(R"({"type":"mystery","seq":50})"), std::string(R"({"type":"commit","seq":5)"),
                                  std::string("{\"type\":\"commit\",\"seq\":5,\"session_id\":\"\xff\"}"), deep_commit}) {
    SCOPED_TRACE(text.substr(0, 60));
    // Several of the frames carry a seq of 5, 50 or 99. Starting from 3, a frame that was wrongly
    // accepted as a commit would show in last_seq.
    const Handled handled = handle(text, 3);
    EXPECT_EQ(handled.verdict, FrameVerdict::Continue);
    EXPECT_EQ(handled.last_seq, 3);
    EXPECT_TRUE(handled.events.empty());
    EXPECT_TRUE(handled.previews.empty());
    EXPECT_TRUE(handled.participants.empty());
  }
}

TEST(RealtimeIncoming, BracketsInsideStringsDoNotCountAsNesting) {
  // Escaped quotes do not end the string early, so its brackets stay text.
  const std::string brackets = "\\\"" + std::string(600, '[') + "\\\\";
  // The string holds an escaped quote, 600 brackets and, directly before its closing quote, an
  // escaped backslash. A scan that took the closing quote for an escaped one would run on past the
  // end of the string.
  const std::string text = R"({"type":"commit","seq":3,"session_id":"o","payload":{"ops":[")" + brackets + R"("]}})";
  // Makes sure that the hand-written escapes form valid JSON, so a failure below is the handler's
  // and not the test's.
  ASSERT_FALSE(json::parse(text, nullptr, false).is_discarded());
  const Handled handled = handle(text);
  EXPECT_EQ(handled.last_seq, 3);
  EXPECT_EQ(handled.events.size(), 1u);
}

TEST(RealtimeIncoming, OwnEchoesConfirmKeptCommitsEvenWhenAlreadySeen) {
  // Three commits are kept in the order c1, c2, c3. The checks below follow which of them remain
  // and in what order.
  UnconfirmedCommits unconfirmed;
  unconfirmed.keep("c1", std::make_shared<const std::string>("one"), std::string(own_session));
  unconfirmed.keep("c2", std::make_shared<const std::string>("two"), std::string(own_session));
  unconfirmed.keep("c3", std::make_shared<const std::string>("three"), std::string(own_session));
  const auto echo = [](std::int64_t seq, std::string_view session, std::string_view id) {
    return json{{"type", "commit"}, {"seq", seq}, {"session_id", session}, {"client_event_id", id}, {"payload", json::object()}}.dump();
  };
  handle(echo(5, "other", "c1"), 0, &unconfirmed);  // another session's commit proves nothing
  EXPECT_EQ(unconfirmed.size(), 3u);
  // c2 is confirmed before c1: echoes need not come in sending order.
  handle(echo(6, own_session, "c2"), 0, &unconfirmed);
  // Seq 1 is below the last seq of 10, so as a commit the frame is ignored, yet it still confirms
  // c1. Confirming must therefore not depend on the seq check.
  handle(echo(1, own_session, "c1"), 10, &unconfirmed);  // a repeat answered with its old seq
  ASSERT_EQ(unconfirmed.size(), 1u);
  EXPECT_EQ(unconfirmed.entries().front().client_event_id, "c3");

  unconfirmed.keep("c4", std::make_shared<const std::string>("four"), std::string(own_session));
  // The id is already pending, so this keep changes nothing: c3 stays in front with its first
  // text, "three".
  unconfirmed.keep("c3", std::make_shared<const std::string>("again"), std::string(own_session));  // no second copy
  ASSERT_EQ(unconfirmed.size(), 2u);
  EXPECT_EQ(*unconfirmed.entries().front().text, "three");
  const std::vector<json> events = {{{"seq", 7}, {"client_event_id", "c4"}}, {{"seq", 8}, {"client_event_id", nullptr}}, 5};
  // Confirms from a list of fetched events by id alone, as these events name no session. The null
  // id and the bare number 5 are passed over, and c4 goes.
  unconfirmed.confirm_events(events);
  ASSERT_EQ(unconfirmed.size(), 1u);
  EXPECT_EQ(unconfirmed.entries().front().client_event_id, "c3");
}

TEST(RealtimeIncoming, ACommitIsConfirmedOnlyByTheEchoOfTheSessionItIsKeptUnder) {
  UnconfirmedCommits unconfirmed;
  // Kept under the session "earlier-run", which is not the session that handle() uses as its own.
  unconfirmed.keep("old", std::make_shared<const std::string>("kept"), "earlier-run", true);
  const auto echo = [](std::string_view session) {
    return json{{"type", "commit"}, {"seq", 4}, {"session_id", session}, {"client_event_id", "old"}, {"payload", json::object()}}.dump();
  };
  handle(echo(own_session), 0, &unconfirmed);  // the same id under another session is not this commit's echo
  EXPECT_EQ(unconfirmed.size(), 1u);
  // The session stored with the commit decides, so an echo for "earlier-run" confirms it although
  // the current client's session is another. The frame also counts as a commit and moves the seq
  // from 0 to 4.
  const Handled handled = handle(echo("earlier-run"), 0, &unconfirmed);
  EXPECT_TRUE(unconfirmed.empty());
  EXPECT_EQ(handled.last_seq, 4);
}

TEST(RealtimeOutgoing, CommitAndPreviewMessages) {
  struct Case {
    const char* name;
    RealtimeOutgoing item;
    std::string display_name;
    json expected;
  };
  // The display name is added to a preview when the payload is an object without one and the given
  // name is not empty. So "Другое" stays, the array [1] is sent as it is, and an empty name leaves
  // the object empty. A commit without an id still has the key, with null as its value.
  const Case cases[] = {
      {"commit with id",
       {RealtimeOutgoing::Commit{"world_commit", "e1", {{"ops", {1}}}}},
       "Анна",
       {{"type", "commit"}, {"event_type", "world_commit"}, {"payload", {{"ops", {1}}}}, {"client_event_id", "e1"}, {"session_id", "s"}}},
      {"commit without id has null",
       {RealtimeOutgoing::Commit{"world_commit", std::nullopt, json::array()}},
       "Анна",
       {{"type", "commit"}, {"event_type", "world_commit"}, {"payload", json::array()}, {"client_event_id", nullptr}, {"session_id", "s"}}},
      {"preview gains display_name",
       {RealtimeOutgoing::Preview{{{"client_id", "s"}}}},
       "Анна",
       {{"type", "preview"}, {"payload", {{"client_id", "s"}, {"display_name", "Анна"}}}, {"session_id", "s"}}},
      {"preview keeps its display_name",
       {RealtimeOutgoing::Preview{{{"display_name", "Другое"}}}},
       "Анна",
       {{"type", "preview"}, {"payload", {{"display_name", "Другое"}}}, {"session_id", "s"}}},
      {"a non-object payload is unchanged",
       {RealtimeOutgoing::Preview{json::array({1})}},
       "Анна",
       {{"type", "preview"}, {"payload", {1}}, {"session_id", "s"}}},
      {"an empty name adds nothing",
       {RealtimeOutgoing::Preview{json::object()}},
       "",
       {{"type", "preview"}, {"payload", json::object()}, {"session_id", "s"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = outgoing_message_text(c.item, "s", c.display_name);
    // Parsed first, so that a wrong value shows up as a difference in content and not just as two
    // unequal strings.
    EXPECT_EQ(json::parse(text), c.expected);
    EXPECT_EQ(text, c.expected.dump());  // compact, keys in ascending order
  }
}

TEST(RealtimeOutgoing, TextThatIsNotUtf8IsReplacedNotThrown) {
  // nlohmann's dump throws by default on a string that is not valid UTF-8, as this lone 0xFF byte
  // is.
  RealtimeOutgoing item{RealtimeOutgoing::Commit{"world_commit", "e", {{"name", "\xff"}}}};
  const json sent = json::parse(outgoing_message_text(std::move(item), "s", ""));
  // These three bytes are U+FFFD, the replacement character, in UTF-8.
  EXPECT_EQ(sent["payload"]["name"], "\xEF\xBF\xBD");
}

TEST(RealtimeEndpoint, WebSocketUrls) {
  struct Case {
    const char* name;
    const char* api_base;
    const char* board_id;
    const char* display_name;
    const char* expected;
  };
  // Names are percent-encoded byte by byte: each Cyrillic letter takes two escapes, and a space
  // becomes %20, not a plus. The slash in "a/b c" becomes %2F, so a board id cannot add a path
  // segment. A name made up of white space is replaced by "Desktop", while " a " keeps its spaces.
  const Case cases[] = {
      {"https becomes wss", "https://example.test/api/v1", "b1", "Анна К",
       "wss://example.test/api/v1/boards/b1/ws?session_id=S&display_name=%D0%90%D0%BD%D0%BD%D0%B0%20%D0%9A"},
      {"http becomes ws", "http://127.0.0.1:8080/api/v1", "b1", "Ann", "ws://127.0.0.1:8080/api/v1/boards/b1/ws?session_id=S&display_name=Ann"},
      {"a scheme-less base is kept", "example.test/api", "b1", "Ann", "example.test/api/boards/b1/ws?session_id=S&display_name=Ann"},
      {"a blank name becomes Desktop", "http://h", "b1", "   ", "ws://h/boards/b1/ws?session_id=S&display_name=Desktop"},
      {"tab and space become Desktop", "http://h", "b1", "\t ", "ws://h/boards/b1/ws?session_id=S&display_name=Desktop"},
      {"a no-break space is blank", "http://h", "b1", "\xC2\xA0", "ws://h/boards/b1/ws?session_id=S&display_name=Desktop"},
      {"a padded name is not trimmed", "http://h", "b1", " a ", "ws://h/boards/b1/ws?session_id=S&display_name=%20a%20"},
      {"the board id is one segment", "http://h", "a/b c", "Ann", "ws://h/boards/a%2Fb%20c/ws?session_id=S&display_name=Ann"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(realtime_ws_url(c.api_base, c.board_id, "S", c.display_name), c.expected);
  }
  // The function that decides on the name is called directly here, so its result is seen without
  // percent-encoding.
  EXPECT_EQ(realtime_display_name("\t "), "Desktop");
  EXPECT_EQ(realtime_display_name("Анна"), "Анна");
}

// Blank means decoded white space: bytes that only look like a space in a lax decoding (an overlong form, a
// stray lead byte) are a name, not a blank one.
TEST(RealtimeEndpoint, MalformedBytesAreNoBlankName) {
  // C0 A0 would give 0x20, a space, if its bits were put together without checking that the form
  // is overlong. The next line has the same value spread over three bytes, between real spaces;
  // the name is returned with those spaces too.
  EXPECT_EQ(realtime_display_name("\xC0\xA0"), "\xC0\xA0");
  EXPECT_EQ(realtime_display_name(" \xE0\x80\xA0 "), " \xE0\x80\xA0 ");
  // Well-formed white space beyond ASCII does count as blank: these bytes are U+3000 and U+2028.
  EXPECT_EQ(realtime_display_name("\xE3\x80\x80\xE2\x80\xA8"), "Desktop");
}

TEST(RealtimeEndpoint, WebSocketTargets) {
  struct Case {
    const char* url;
    bool secure;
    const char* host;
    const char* port;
    const char* target;
    const char* host_header;
  };
  // Without a port in the URL, 443 is used for wss and 80 for ws, and the Host header then carries
  // no port. An IPv6 host loses its brackets in `host` but keeps them in the header. The fragment
  // is dropped, and a query without a path gets "/" in front.
  const Case cases[] = {
      {"ws://127.0.0.1:9000/api/v1/boards/b/ws?session_id=s", false, "127.0.0.1", "9000", "/api/v1/boards/b/ws?session_id=s", "127.0.0.1:9000"},
      {"wss://example.test/x", true, "example.test", "443", "/x", "example.test"},
      {"WS://example.test", false, "example.test", "80", "/", "example.test"},
      {"ws://example.test?q=1#frag", false, "example.test", "80", "/?q=1", "example.test"},
      {"ws://[::1]:81/p", false, "::1", "81", "/p", "[::1]:81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto target = parse_ws_url(c.url);
    ASSERT_TRUE(target) << target.error();
    EXPECT_EQ(target->secure, c.secure);
    EXPECT_EQ(target->host, c.host);
    EXPECT_EQ(target->port, c.port);
    EXPECT_EQ(target->target, c.target);
    EXPECT_EQ(target->host_header, c.host_header);
  }
  // Refused are a missing scheme, a scheme other than ws or wss, an empty host, ports that are 0,
  // above 65535 or not all digits, user information before the host, and an unclosed bracket.
  for (const char* bad : {"example.test/api/boards", "http://example.test/ws", "ws:///path", "ws://h:0/", "ws://h:99999/",
                          "ws://h:8a/", "ws://user@h/", "ws://[::1/"}) {
    EXPECT_FALSE(parse_ws_url(bad)) << bad;
  }
}

}  // namespace

namespace {

// Keeps `count` commits and confirms them in a shuffled order, checking on the way that what is left keeps
// the sending order (the order it is resent in); the thread's CPU time of the keeping and confirming alone.
double keep_and_confirm(std::size_t count) {
  std::vector<std::string> ids;
  for (std::size_t index = 0; index < count; ++index) ids.push_back("commit-" + std::to_string(index));
  std::vector<std::size_t> echo_order(count);
  std::iota(echo_order.begin(), echo_order.end(), 0);
  // A fixed seed makes the order the same on each run, so the timing does not vary with the
  // shuffle.
  std::shuffle(echo_order.begin(), echo_order.end(), std::mt19937_64(7));
  // All entries share one text, so building texts is not part of the measured time.
  const auto text = std::make_shared<const std::string>("{}");

  UnconfirmedCommits unconfirmed;
  double started = kavelo::testing::thread_cpu_seconds();
  for (const auto& id : ids) unconfirmed.keep(id, text, "s");
  for (std::size_t step = 0; step < count / 2; ++step) unconfirmed.confirm(ids[echo_order[step]], "s");
  double took = kavelo::testing::thread_cpu_seconds() - started;
  // What remains is the second half of the echo order. Its indexes are sorted to get back the
  // sending order: if 5, 0 and 3 were left, the entries must list commits 0, 3 and 5.
  std::vector<std::size_t> left(echo_order.begin() + static_cast<std::ptrdiff_t>(count / 2), echo_order.end());
  std::ranges::sort(left);
  std::vector<std::string> expected;
  for (const std::size_t index : left) expected.push_back(ids[index]);
  std::vector<std::string> listed;
  for (const auto& entry : unconfirmed.entries()) listed.push_back(entry.client_event_id);
  EXPECT_EQ(listed, expected);
  // The clock starts anew, so building and comparing the two lists above is left out of the total.
  started = kavelo::testing::thread_cpu_seconds();
  for (std::size_t step = count / 2; step < count; ++step) unconfirmed.confirm(ids[echo_order[step]], "s");
  took += kavelo::testing::thread_cpu_seconds() - started;
  EXPECT_TRUE(unconfirmed.empty());
  return took;
}

// Keeps, repeated keeps, confirms by the right and the wrong session and keeps of confirmed ids, mixed at
// random, against a plain list: the order and the contents agree after every step, through the
// compactions and index rebuilds that thousands of steps cause.
TEST(UnconfirmedCommitsAtScale, MixedKeepsAndConfirmsMatchAPlainList) {
  struct Kept {
    std::string id;
    std::string session;
  };
  // The reference: a vector in keeping order, searched linearly, simple enough to be checked by
  // eye.
  std::vector<Kept> model;
  UnconfirmedCommits unconfirmed;
  std::mt19937 random(20261217);
  const auto id_of = [](unsigned n) { return "commit-" + std::to_string(n); };
  for (int step = 0; step < 20000; ++step) {
    // With 600 possible ids over 20000 steps, ids come back many times, both while they are
    // pending and after they were confirmed.
    const unsigned n = random() % 600;
    const std::string session = random() % 2 == 0 ? "a" : "b";
    const auto kept = std::ranges::find(model, id_of(n), &Kept::id);
    // About two steps in three keep and the rest confirm, so the list fills up while entries are
    // also taken out of its middle.
    if (random() % 3 != 0) {
      unconfirmed.keep(id_of(n), std::make_shared<const std::string>(id_of(n)), session);
      // A repeated keep leaves the first entry as it was, its session and place included. An id
      // that was confirmed earlier is new again and goes to the end.
      if (kept == model.end()) model.push_back({id_of(n), session});
    } else {
      unconfirmed.confirm(id_of(n), session);
      // The session is drawn at random, so about half of the confirms of a pending id name the
      // wrong one and must remove nothing.
      if (kept != model.end() && kept->session == session) model.erase(kept);
    }
    ASSERT_EQ(unconfirmed.size(), model.size()) << "step " << step;
    // The size is compared at each step, the full list at every 97th, counting from step 0,
    // because listing all entries each time would make the test slow.
    if (step % 97 != 0) continue;
    std::vector<std::string> listed;
    for (const auto& entry : unconfirmed.entries()) {
      listed.push_back(entry.client_event_id);
      // Each text was set to its id, so an entry that got another's text when the storage was
      // rearranged would be found here.
      ASSERT_EQ(*entry.text, entry.client_event_id);
    }
    std::vector<std::string> expected;
    for (const Kept& entry : model) expected.push_back(entry.id);
    ASSERT_EQ(listed, expected) << "step " << step;
  }
}

TEST(UnconfirmedCommitsAtScale, ThousandsPendingAreKeptAndConfirmedOutOfOrderQuickly) {
  // A linear search per commit took tens of seconds for 32k pending commits; an index takes milliseconds.
  // CPU time, so that a loaded machine does not count against it.
  const double took = keep_and_confirm(32768);
  // The limit is 50 ms of CPU time, multiplied by instrumented_slowdown.
  EXPECT_LT(took, 0.050 * kavelo::testing::instrumented_slowdown) << took * 1e3 << " ms";
}

}  // namespace
