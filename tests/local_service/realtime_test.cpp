/*
 * Exercises the service's board WebSocket from the client side: sessions join with a token, send
 * commit and preview frames as JSON, and read back what the service relays. join() opens a socket
 * and next() reads on to a frame of a given type, so the order of reads on a socket matters. Most
 * expectations about seq start from the demo board, which holds seq 3 before the first commit.
 * Later tests push frames from the service itself, cut connections and send malformed text.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_service/service_fixture.hpp"

namespace kavelo::testing {
namespace {

using nlohmann::json;

class RealtimeTest : public ServiceTest {
 protected:
  // The arguments go into the URL unescaped, so they must already be URL-safe. The caller owns the
  // socket, and resetting the pointer is how the tests make a session leave. EXPECT is used
  // because ASSERT needs a function returning void.
  std::unique_ptr<WireSocket> join(const std::string& session_id, const std::string& token,
                                   const std::string& board = "demo-welcome") {
    auto socket = WireSocket::connect(service->port(),
                                      "/api/v1/boards/" + board + "/ws?session_id=" + session_id + "&display_name=Desktop",
                                      token);
    EXPECT_TRUE(socket);
    return socket;
  }

  // Frames of other types are passed over, which lets a test ask for a commit without first
  // reading the joining frames. If none arrives the result is a null json, hence the is_object()
  // checks in some tests.
  static json next(WireSocket& socket, const std::string& type) {
    const auto text = socket.read_type(type);
    EXPECT_TRUE(text) << "no " << type;
    return text ? json::parse(*text) : json();
  }

  // The session_id is deliberately wrong, so a test can tell that the service stamps commits with
  // the connection's session. The client_event_id stands both beside the payload and inside it.
  static std::string commit(const std::string& client_event_id) {
    return json{{"type", "commit"},
                {"event_type", "world_commit"},
                {"client_event_id", client_event_id},
                {"session_id", "ignored"},
                {"payload", {{"actions", json::array({{{"forward", json::array()}, {"inverse", json::array()}}})},
                             {"client_event_id", client_event_id}}}}
        .dump();
  }
};

TEST_F(RealtimeTest, EachSessionGetsItsOwnOrdinalAndTheSameOneOnReconnection) {
  auto a = join("session-a", owner_token);
  const auto first = next(*a, "id_ordinal")["ordinal"];
  auto b = join("session-b", guest_token);
  const auto second = next(*b, "id_ordinal")["ordinal"];
  EXPECT_NE(first, second);
  // Ends the first connection before the session returns, so the ordinal has to be remembered
  // beyond the life of a socket.
  a.reset();
  auto again = join("session-a", owner_token);
  EXPECT_EQ(next(*again, "id_ordinal")["ordinal"], first);
}

TEST_F(RealtimeTest, ACommitReachesBothSessionsWithOneSeq) {
  auto a = join("session-a", owner_token);
  auto b = join("session-b", guest_token);
  a->send_text(commit("a:1"));
  const auto at_a = next(*a, "commit");
  const auto at_b = next(*b, "commit");
  EXPECT_EQ(at_a["seq"], 4) << "the demo board holds seq 3";
  EXPECT_EQ(at_b["seq"], 4);
  EXPECT_EQ(at_b["session_id"], "session-a") << "the connection's own session, not the message's";
  EXPECT_EQ(at_b["payload"]["client_event_id"], "a:1");
  // since is exclusive: with since=3 the result holds just the new event, seq 4.
  const auto events = json::parse(call("GET", "/boards/demo-welcome/events?since=3&limit=2000", owner_token).body);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["session_id"], "session-a");
}

TEST_F(RealtimeTest, ARepeatedClientEventIdIsNotAppendedAgainAndOnlyTheAuthorHearsItsOldSeq) {
  auto a = join("session-a", owner_token);
  auto b = join("session-b", guest_token);
  a->send_text(commit("a:1"));
  EXPECT_EQ(next(*a, "commit")["seq"], 4);
  EXPECT_EQ(next(*b, "commit")["seq"], 4);
  a->send_text(commit("a:1"));
  EXPECT_EQ(next(*a, "commit")["seq"], 4);
  // This commit makes the silence towards B observable. B has already read seq 4, so had the
  // repeat been relayed, B's next commit would be 4 again and not 5.
  a->send_text(commit("a:2"));
  EXPECT_EQ(next(*a, "commit")["seq"], 5);
  EXPECT_EQ(next(*b, "commit")["seq"], 5) << "B never heard the repeat";
  EXPECT_EQ(service->board_seq("demo-welcome"), 5);
}

TEST_F(RealtimeTest, APreviewReachesTheOtherSessionOnlyWithTheUserIdInsideAndBeside) {
  auto a = join("session-a", owner_token);
  auto b = join("session-b", guest_token);
  a->send_text(json{{"type", "preview"}, {"payload", {{"cursor", {{"x", 1}, {"y", 2}}}, {"client_id", "session-a"}}}}.dump());
  const auto preview = next(*b, "preview");
  EXPECT_EQ(preview["user_id"], "demo-user");
  EXPECT_EQ(preview["payload"]["user_id"], "demo-user");
  EXPECT_EQ(preview["payload"]["cursor"]["x"], 1);
  // A's next frame is its own commit, not its own preview.
  a->send_text(commit("a:1"));
  // Reads raw frames because next() would pass over a stray preview unnoticed. The commit gives
  // the loop a definite end.
  for (auto frame = a->read();; frame = a->read()) {
    ASSERT_TRUE(frame);
    const auto message = json::parse(frame->data);
    ASSERT_NE(message["type"], "preview");
    if (message["type"] == "commit") break;
  }
}

TEST_F(RealtimeTest, JoiningSendsParticipantsToAllAndTheLastPresenceToTheNewcomer) {
  auto a = join("session-a", owner_token);
  a->send_text(json{{"type", "preview"}, {"payload", {{"cursor", {{"x", 5}, {"y", 6}}}}}}.dump());
  auto b = join("session-b", guest_token);
  const auto cursors = next(*b, "cursors");
  ASSERT_EQ(cursors["users"].size(), 1u);
  EXPECT_EQ(cursors["users"][0]["user_id"], "demo-user");
  EXPECT_EQ(cursors["users"][0]["payload"]["cursor"]["x"], 5);
  // A hears the second sessions_update (its own join gave the first).
  next(*a, "sessions_update");
  const auto update = next(*a, "sessions_update");
  EXPECT_EQ(update["users"].size(), 2u);
  b.reset();
  EXPECT_EQ(next(*a, "sessions_update")["users"].size(), 1u) << "leaving is announced too";
}

// The participants list names each user by the name the client asked for, decoded, and follows a rename
// made after the connection opened.
TEST_F(RealtimeTest, ParticipantsCarryTheDecodedNameAndFollowARename) {
  // An account without a display name of its own, as a registered one is: the client's name is listed.
  ASSERT_TRUE(service->seed(json{
      {"users", json::array({{{"id", "plain-user"}, {"email", "plain@kavelo.local"}, {"password", "p"}, {"username", "plain"}}})},
      {"boards", json::array({{{"id", "plain-board"}, {"title", "Доска"}, {"owner_id", "plain-user"}}})}}));
  const std::string token = *service->issue_token("plain-user");
  // Connects directly because join() fixes the display name. The escapes are the UTF-8 bytes of
  // the name expected below.
  auto a = WireSocket::connect(service->port(),
                               "/api/v1/boards/plain-board/ws?session_id=session-a&display_name=%D0%90%D0%BD%D0%BD%D0%B0",
                               token);
  ASSERT_TRUE(a);
  const auto own = next(*a, "sessions_update");
  ASSERT_EQ(own["users"].size(), 1u);
  EXPECT_EQ(own["users"][0]["display_name"], "Анна");

  ASSERT_EQ(call("PATCH", "/users/plain-user", token, json{{"username", "Мария"}}.dump()).status, 200);
  // This connection asks for the name Desktop, yet the list must show the renamed user. It also
  // makes the service send A a new list, which counts users and not sessions.
  auto b = join("session-b", token, "plain-board");
  const auto update = next(*a, "sessions_update");
  ASSERT_EQ(update["users"].size(), 1u) << "one user in two sessions";
  EXPECT_EQ(update["users"][0]["display_name"], "Мария") << "the name from the connection is older than the rename";
  EXPECT_EQ(update["users"][0]["username"], "Мария");
}

TEST_F(RealtimeTest, TheUpgradeNeedsAValidTokenAndMembership) {
  struct Case {
    const char* name;
    std::optional<std::string> token;
    std::string board;
    int status;
  };
  const Case cases[] = {
      {"no token", std::nullopt, "demo-welcome", 401},
      {"bad token", std::string("forged"), "demo-welcome", 401},
      {"not a member", guest_token, "demo-empty", 403},
      {"no board", owner_token, "missing", 404},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Filled with the HTTP status of the refused upgrade. Starting at 0, which no row expects,
    // keeps a missing answer from passing.
    int status = 0;
    EXPECT_FALSE(WireSocket::connect(service->port(), "/api/v1/boards/" + row.board + "/ws?session_id=s", row.token, &status));
    EXPECT_EQ(status, row.status);
  }
}

TEST_F(RealtimeTest, InjectedCommitsAndControlFramesReachTheSessions) {
  auto a = join("session-a", owner_token);
  // Reads past the joining frames, because the raw reads below expect exactly the next frame sent.
  next(*a, "cursors");
  const auto seq = service->inject_commit("demo-welcome", "fake-session",
                                          {{"type", "commit"}, {"event_type", "world_commit"}, {"payload", json::object()}});
  ASSERT_TRUE(seq);
  const auto relayed = next(*a, "commit");
  EXPECT_EQ(relayed["seq"], *seq);
  EXPECT_EQ(relayed["session_id"], "fake-session");
  service->inject_preview("demo-welcome", "fake-session", "someone", {{"laser", {{"x", 1}}}});
  EXPECT_EQ(next(*a, "preview")["user_id"], "someone");

  // The target is a board and an optional session: nullopt addresses the whole board, while the
  // text frame below names one session.
  service->send_binary({"demo-welcome", std::nullopt}, "\x01\x02");
  auto frame = a->read();
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->text);
  service->send_text({"demo-welcome", "session-a"}, "not json");
  frame = a->read();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->data, "not json");
  // The ping goes out before the resync, so once the resync has been read the ping must have
  // arrived and can be checked.
  service->send_ping({"demo-welcome", std::nullopt}, "p1");
  service->send_resync({"demo-welcome", std::nullopt});
  EXPECT_TRUE(next(*a, "resync").is_object());
  EXPECT_TRUE(a->saw_ping());
  EXPECT_EQ(a->last_ping_payload(), "p1");
  service->send_close({"demo-welcome", std::nullopt});
  EXPECT_FALSE(a->read());
  EXPECT_TRUE(a->last_read_was_close());
}

TEST_F(RealtimeTest, DroppedConnectionsEndWithoutACloseFrame) {
  auto a = join("session-a", owner_token);
  next(*a, "cursors");
  service->drop_connections();
  // A dropped connection and a closed one both end the read without a frame; last_read_was_close()
  // tells them apart.
  EXPECT_FALSE(a->read());
  EXPECT_FALSE(a->last_read_was_close());
  auto again = join("session-a", owner_token);
  EXPECT_TRUE(next(*again, "id_ordinal").is_object()) << "the service goes on";
}

TEST_F(RealtimeTest, MalformedFramesAreIgnoredAndFramesAreRecorded) {
  auto a = join("session-a", owner_token);
  a->send_text("{not json");
  // Unterminated arrays nested 1000 deep, followed by valid JSON whose payload is not an object.
  // Neither may take a seq or end the connection, so the proper commit still gets 4.
  a->send_text(std::string(1000, '['));
  a->send_text(R"({"type":"commit","payload":5})");
  a->send_text(commit("a:1"));
  EXPECT_EQ(next(*a, "commit")["seq"], 4);
  // Counted after the commit came back, when the earlier frames on the same socket have been
  // received too: three malformed and one proper make 4.
  std::size_t received = 0;
  for (const auto& frame : service->frames()) {
    if (frame.direction == local_service::FrameDirection::Received && frame.session_id == "session-a") ++received;
  }
  EXPECT_EQ(received, 4u);
}

}  // namespace
}  // namespace kavelo::testing
