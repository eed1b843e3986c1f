/*
 * Checks where the events of the board host end up: commits and previews leave through the
 * realtime channel, while tool, font, link and interactive events are stored in UiThreadSlots. The
 * fixture owns the slots, the sink and the receiving end of the channel; decode feeds in one event
 * and sent collects what came out. One test instead installs the sink on a host and lets a command
 * produce the commit.
 */
#include "kavelo/app/board/host_events.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "support/host_harness.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;
using quillmere::client::RealtimeOutgoing;
using quillmere::core::UiEvent;

class HostEventDecoding : public ::testing::Test {
 protected:
  HostEventDecoding() {
    // The sink gets the sending end and the fixture keeps the receiving end, which must stay alive
    // for as long as a test expects messages to arrive.
    auto [tx, rx] = quillmere::client::make_channel<RealtimeOutgoing>();
    sink_.session_id = "session-7";
    sink_.outgoing_tx = std::move(tx);
    outgoing_ = std::move(rx);
  }

  // std::nullopt is an event without a payload, which is not the same as a payload of JSON null.
  void decode(std::string name, std::optional<json> payload) {
    decode_host_event(slots_, sink_, UiEvent{std::move(name), std::move(payload)});
  }

  // Takes what is waiting without blocking and empties the channel, so a second call returns only
  // what was sent since the first.
  std::vector<RealtimeOutgoing> sent() {
    std::vector<RealtimeOutgoing> items;
    while (auto item = outgoing_.try_receive()) items.push_back(std::move(*item));
    return items;
  }

  UiThreadSlots slots_;
  HostEventSink sink_;
  quillmere::client::Receiver<RealtimeOutgoing> outgoing_;
};

TEST_F(HostEventDecoding, CommitsCarryOnlyAStringClientEventId) {
  struct Case {
    const char* label;
    std::string name;
    json payload;
    std::optional<std::string> client_event_id;
  };
  // The id is copied only when it is a string: 12 is not turned into "12". The payload goes out
  // unchanged either way, with the numeric id still in it.
  const std::vector<Case> cases = {
      {"string id", "world_commit", json{{"client_event_id", "abc-1"}, {"ops", json::array()}}, "abc-1"},
      {"no id", "world_commit", json{{"ops", json::array()}}, std::nullopt},
      {"numeric id", "world_commit", json{{"client_event_id", 12}}, std::nullopt},
      {"board commit keeps its type", "board_commit", json{{"client_event_id", "b-2"}, {"title", "T"}}, "b-2"},
  };
  for (const auto& c : cases) {
    decode(c.name, c.payload);
    const auto items = sent();
    ASSERT_EQ(items.size(), 1u) << c.label;
    const auto* commit = std::get_if<RealtimeOutgoing::Commit>(&items[0].value);
    ASSERT_NE(commit, nullptr) << c.label;
    EXPECT_EQ(commit->event_type, c.name) << c.label;
    EXPECT_EQ(commit->client_event_id, c.client_event_id) << c.label;
    EXPECT_EQ(commit->payload, c.payload) << c.label;
  }
}

// The installed sink takes the host's merged commit as the shared record; the connection writes from it the
// very text that the commit's payload, written out, gives.
TEST_F(HostEventDecoding, InstalledSinkSendsTheHostsCommitAsItsPayloadText) {
  kavelo::test::TestHostOptions options;
  // Leaves the place free for the fixture's own sink, installed below, so that the commit arrives
  // in the channel that sent() reads.
  options.install_sink = false;
  kavelo::test::TestHost host(std::move(options));
  host->set_id_ordinal(2);
  const quillmere::core::Entity element = host->world.spawn();
  host->wire_id_for_entity(element);
  install_host_event_sink(*host, slots_, sink_);

  host->apply_commands({quillmere::core::WorldCommand::SetComponent{
      element, quillmere::core::transform_to_json(quillmere::core::Transform{{4.0f, 5.0f}, {1.0f, 1.0f}, 0.0f, 0.0f})}});
  // The commit is read from the channel only after this flush.
  host->flush_events();

  std::vector<RealtimeOutgoing> items = sent();
  ASSERT_EQ(items.size(), 1u);
  auto* commit = std::get_if<RealtimeOutgoing::Commit>(&items[0].value);
  ASSERT_NE(commit, nullptr);
  // A commit from the installed sink carries the shared record, unlike those that
  // decode_host_event builds from a JSON payload.
  ASSERT_NE(commit->record, nullptr);
  EXPECT_EQ(commit->event_type, "world_commit");
  EXPECT_EQ(commit->client_event_id, host->identity().event_prefix() + ":1");
  const json payload = quillmere::core::commit_payload_json(*commit->record);
  EXPECT_EQ(payload["actions"][0]["forward"][0]["entity"], *host->world.mapped_wire_id(element));
  // Setting one transform component gives three operations. They stand at the top level of the
  // payload and are not repeated inside the action.
  EXPECT_EQ(payload["ops"].size(), 3u);  // position, rotation, scale
  EXPECT_FALSE(payload["actions"][0].contains("ops"));

  // Builds the same commit from JSON. This must come before the comparison, which moves items[0]
  // away, because commit points into that item.
  RealtimeOutgoing written{RealtimeOutgoing::Commit{"world_commit", commit->client_event_id, payload}};
  EXPECT_EQ(quillmere::client::outgoing_message_text(std::move(items[0]), "session-7", ""),
            quillmere::client::outgoing_message_text(std::move(written), "session-7", ""));
}

TEST_F(HostEventDecoding, PreviewObjectGetsTheSessionAsClientId) {
  // The client_id that came with the event is overwritten by the sink's session id.
  decode("preview", json{{"cursor", {{"x", 1}, {"y", 2}}}, {"client_id", "someone-else"}});
  // An array has no place for a client_id, so it is sent as it is.
  decode("preview", json::array({1, 2}));
  const auto items = sent();
  ASSERT_EQ(items.size(), 2u);
  const auto* object = std::get_if<RealtimeOutgoing::Preview>(&items[0].value);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->payload, (json{{"cursor", {{"x", 1}, {"y", 2}}}, {"client_id", "session-7"}}));
  const auto* array = std::get_if<RealtimeOutgoing::Preview>(&items[1].value);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->payload, json::array({1, 2}));
}

TEST_F(HostEventDecoding, ToolEventsSetTheReportedToolOnlyWithAStringTool) {
  decode("tool", json{{"tool", "pen"}});
  EXPECT_EQ(slots_.reported_tool, "pen");
  // A number, a missing payload and an array are each ignored, so the tool reported earlier stays.
  decode("tool", json{{"tool", 3}});
  decode("tool", std::nullopt);
  decode("tool", json::array({"select"}));
  EXPECT_EQ(slots_.reported_tool, "pen");
}

TEST_F(HostEventDecoding, FontStatusKeepsTheStringNamesInOrder) {
  decode("font_status", json{{"loadingFonts", json::array({"A", 1, "B"})}});
  EXPECT_EQ(slots_.loading_fonts, (std::vector<std::string>{"A", "B"}));
  // Unlike a bad tool event, a font status without a proper list clears the names.
  decode("font_status", json{{"loadingFonts", "A"}});
  EXPECT_TRUE(slots_.loading_fonts.empty());
  // Filled again so that the next check can show the clearing done by an event without a payload.
  slots_.loading_fonts = {"C"};
  decode("font_status", std::nullopt);
  EXPECT_TRUE(slots_.loading_fonts.empty());
}

TEST_F(HostEventDecoding, InteractiveEventsJoinTheirLists) {
  decode("vote_cast", json{{"vote", 1}});
  decode("table_add_row", json{{"table", 5}});
  decode("audio_seek", json{{"at", 2.5}});
  decode("reaction_badge_click", json{{"emoji", "x"}});
  decode("mindmap_toggle_collapse", json{{"node", 9}});
  decode("video_play", std::nullopt);  // needs a payload: dropped
  // A vote keeps only its payload, while the other lists keep the event name with it. Element
  // events are grouped by the kind of element, such as "table" or "mindmap-node".
  EXPECT_EQ(slots_.vote_cast_events, (std::vector<JsonValue>{json{{"vote", 1}}}));
  EXPECT_EQ(slots_.element_events["table"], (std::vector<NamedEvent>{{"table_add_row", json{{"table", 5}}}}));
  // The exact comparison also proves that video_play, sent without a payload, was not added.
  EXPECT_EQ(slots_.media_events, (std::vector<NamedEvent>{{"audio_seek", json{{"at", 2.5}}}}));
  EXPECT_EQ(slots_.reaction_events, (std::vector<NamedEvent>{{"reaction_badge_click", json{{"emoji", "x"}}}}));
  EXPECT_EQ(slots_.element_events["mindmap-node"], (std::vector<NamedEvent>{{"mindmap_toggle_collapse", json{{"node", 9}}}}));
}

TEST_F(HostEventDecoding, LinkClicksKeepTheirAddressesInOrder) {
  decode("link_click", json{{"url", "https://a.example/"}, {"entity_id", 4}});
  decode("link_click", json{{"url", 7}});
  decode("link_click", json::array({"https://b.example/"}));
  // A relative address is kept as written; it is not completed with a host here.
  decode("link_click", json{{"url", "/board/b1"}});
  EXPECT_EQ(slots_.link_clicks, (std::vector<std::string>{"https://a.example/", "/board/b1"}));
  EXPECT_TRUE(sent().empty());
}

TEST_F(HostEventDecoding, SnapshotEventsChangeNothing) {
  for (const char* name : {"selection_update", "viewport", "remote_cursors", "unknown"}) {
    // The payload carries the keys of tool and font events on purpose: the event's name has to
    // decide, not the keys it contains.
    decode(name, json{{"tool", "pen"}, {"loadingFonts", json::array({"A"})}});
  }
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(slots_.reported_tool.has_value());
  EXPECT_TRUE(slots_.loading_fonts.empty());
  EXPECT_TRUE(slots_.media_events.empty());
}

TEST_F(HostEventDecoding, SendAfterTheConnectionEndedIsIgnored) {
  // Replacing the receiver drops the receiving end, as when the connection is gone. The commit and
  // preview that follow must not fail, and the tool event after them must still reach the slots.
  outgoing_ = {};
  decode("world_commit", json{{"client_event_id", "late"}});
  decode("preview", json::object());
  decode("tool", json{{"tool", "pen"}});
  EXPECT_EQ(slots_.reported_tool, "pen");
}

}  // namespace
}  // namespace kavelo::app
