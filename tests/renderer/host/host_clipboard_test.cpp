// Copy and paste on one host: what a copy gathers and writes, where a paste places it, what it selects and
// that one undo takes all of it away.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "history_fixture.hpp"
#include "quillmere/core/clipboard/clipboard_payload.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/renderer/host/clipboard.hpp"
#include "support/log_capture.hpp"

namespace quillmere::renderer::history_test {
namespace {

// The container plug-in offers nothing until a test gives it an entity, so a test that sets none
// pastes onto the bare board.
class Clipboard : public HistoryTest {
 protected:
  Clipboard() : HistoryTest(with_container()) {}

  // Notes plus a plug-in that offers a container under the point (10, 10) and records what it adopts.
  class ContainerPlugin final : public core::ElementPlugin {
   public:
    std::string_view kind() const override { return "container"; }
    std::optional<core::DropTarget> drop_target_at(core::ToolCallContext&, core::Vec2 point) const override {
      // Exact comparison of floats is enough here, since the test puts the pointer on the same
      // literal values.
      if (!container || point.x != 10.0f || point.y != 10.0f) return std::nullopt;
      // The 3 is the order offered to the first element adopted; later ones in the same paste
      // count up from it.
      return core::DropTarget{*container, 3};
    }
    void adopt_components(core::ToolCallContext&, std::optional<core::Entity> source, std::vector<json>& components,
                          core::Entity into, std::int64_t order) const override {
      // Entities are recorded as their bits and a missing source as null, so that a whole call can
      // be compared as one JSON value.
      adopted.push_back(json{{"source", source ? json(source->to_bits()) : json()},
                             {"into", into.to_bits()},
                             {"order", order},
                             {"count", components.size()}});
    }
    std::optional<core::Entity> container;
    // Mutable because the adopting hook is const.
    mutable std::vector<json> adopted;
  };

  static kavelo::test::TestHostOptions with_container() {
    kavelo::test::TestHostOptions options = with_notes();
    auto plugin = std::make_unique<ContainerPlugin>();
    // The pointer is taken before the plug-in is moved into the options, after which the local
    // unique_ptr is empty.
    container_plugin = plugin.get();
    options.plugins.push_back(std::move(plugin));
    return options;
  }
  // Static because with_container() runs to make the base class argument, before this fixture's
  // own members exist. The plug-in belongs to the host, so the pointer holds only as long as the
  // current test's host; the next fixture overwrites it.
  static inline ContainerPlugin* container_plugin = nullptr;

  std::optional<std::string> copy(std::vector<core::Entity> selection) {
    return copy_selection(world(), registry(), host->plugin_registry->plugins, selection);
  }
  // Gives null JSON after a recorded failure when the copy yields no text, instead of parsing an
  // empty optional.
  json payload_of(std::vector<core::Entity> selection) {
    const auto text = copy(std::move(selection));
    EXPECT_TRUE(text.has_value());
    return text ? json::parse(*text) : json();
  }
  void pointer_at(float x, float y) { host->input.world_position = {x, y}; }
  std::vector<core::Entity> live_notes() {
    std::vector<core::Entity> out;
    // Walks only entities with JSON components. A group made by group_of() has none, so it never
    // counts as a note.
    for (auto [entity, stored] : world().query<const JsonComponents>()) {
      if (stored.by_key.contains("note")) out.push_back(entity);
    }
    return out;
  }
  // The live note whose text is `text`, other than those listed.
  std::optional<core::Entity> note_with_text(const std::string& text, const std::vector<core::Entity>& except = {}) {
    // A pasted note carries the same text as its source, so tests list the source in `except` to
    // get the copy. If several notes match, the first one in query order is returned.
    for (const core::Entity entity : live_notes()) {
      if (std::find(except.begin(), except.end(), entity) != except.end()) continue;
      if (note_of(entity).value("text", "") == text) return entity;
    }
    return std::nullopt;
  }
  core::Vec2 position(core::Entity entity) {
    const auto transform = world().get<core::Transform>(entity);
    EXPECT_TRUE(transform);
    return transform ? transform->position : core::Vec2{};
  }
  // Where a note's own data places it: notes keep their place in their JSON, as most kinds do, and their
  // Transform is derived from it.
  core::Vec2 placed_at(core::Entity entity) {
    // A missing coordinate reads as -1, a value the tests never expect, so a note that lost its
    // place fails the comparison instead of passing as 0.
    const json data = note_of(entity);
    return core::Vec2{data.value("x", -1.0f), data.value("y", -1.0f)};
  }
  core::Entity placed_note(std::string text, float x, float y) {
    // The text is copied into note(), not moved, because the replacement that follows overwrites
    // the whole "note" component and has to supply the text again.
    const core::Entity entity = note(text, x, y);
    (void)registry().replace_component(world(), entity, json{{"type", "note"}, {"text", text}, {"x", x}, {"y", y}});
    return entity;
  }

  core::Entity group_of(std::vector<core::Entity> members) {
    const core::Entity group = world().spawn();
    (void)world().insert_component(group, core::Group{});
    (void)world().insert_component(group, core::EntityType{"group"});
    (void)world().insert_component(group, core::Transform{});
    (void)world().insert_component(group, core::GroupMembers{members});
    // Membership is kept in both directions: the group lists its members, and each member points
    // back to the group. A test that selects one member needs the link back to reach the rest.
    for (const core::Entity member : members) (void)world().insert_component(member, core::GroupMember{group});
    return group;
  }
  // The element keeps its "note" component whatever its type, so note_with_text() also finds the
  // frames and connectors made here.
  core::Entity typed_note(std::string text, std::string type, float x = 0.0f, float y = 0.0f) {
    const core::Entity entity = note(std::move(text), x, y);
    (void)world().insert_component(entity, core::EntityType{std::move(type)});
    return entity;
  }
  // The connector need not have a binding yet: the JSON factory's replace is its create, and it
  // writes only its own key, so the connector's "note" stays.
  void bind(core::Entity connector, core::Entity start, core::Entity end) {
    (void)registry().replace_component(world(), connector,
                                       json{{"type", "line.binding"},
                                            {"start", {{"target", start.to_bits()}}},
                                            {"end", {{"target", end.to_bits()}}}});
  }
};

TEST_F(Clipboard, TheTextHasTheMembersInOrderWithoutWhitespace) {
  const core::Entity a = note("a", 0, 0);
  const auto text = copy({a});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find(' '), std::string::npos);
  // The note lies at (0, 0) and measures 100 × 50, hence the centre (50, 25). The leader list has
  // one entry per source, null here because the note follows nothing.
  const std::vector<std::string> keys = {"\"schema_version\":1", "\"components\":", "\"source_entities\":",
                                         "\"selected_sources\":", "\"follower_leader_sources\":[null]",
                                         "\"center\":[50.0,25.0]", "\"groups\":[]"};
  std::size_t at = 0;
  for (const std::string& key : keys) {
    // Each search starts where the previous member was found, so a member written too early is not
    // found and the order is checked along with the presence.
    const std::size_t found = text->find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in " << *text;
    at = found;
  }
}

TEST_F(Clipboard, TheCentreIsTheSinglePrecisionMeanInShortestForm) {
  // Centres 50.1 + 0.2 and 50.2 + 0.1: 32-bit sums and division.
  const core::Entity a = note("a", 0.2f, 0.1f);
  const core::Entity b = note("b", 0.1f, 0.7f);
  const auto payload = payload_of({a, b});
  // Repeats the sum in float and in selection order: about (50.2 + 50.1) / 2 = 50.15, and below it
  // (25.1 + 25.7) / 2 = 25.4. Summing in double could change the last bits and break the exact
  // comparison.
  const float x = ((0.2f + 50.0f) + (0.1f + 50.0f)) / 2.0f;
  const float y = ((0.1f + 25.0f) + (0.7f + 25.0f)) / 2.0f;
  EXPECT_EQ(payload["center"][0].get<float>(), x);
  EXPECT_EQ(payload["center"][1].get<float>(), y);
  // fmt prints the shortest digits that read back as the same float, so a centre widened to double
  // before writing would show extra digits and not match.
  EXPECT_NE(copy({a, b})->find(fmt::format("\"center\":[{},{}]", x, y)), std::string::npos);
}

TEST_F(Clipboard, AGroupMemberCopiesItsGroupAndThePasteNamesTheNewElements) {
  const core::Entity a = note("a", 0, 0);
  const core::Entity b = note("b", 200, 0);
  const core::Entity group = group_of({a, b});
  // Only one member is selected, yet the group and its other member come along, the group first
  // and then the members in their listed order.
  const auto text = copy({a});
  ASSERT_TRUE(text);
  const json payload = json::parse(*text);
  EXPECT_EQ(payload["source_entities"], json::array({group.to_bits(), a.to_bits(), b.to_bits()}));
  // The group stands for the selection in place of the member picked, which is why the paste ends
  // with the new group selected.
  EXPECT_EQ(payload["selected_sources"], json::array({group.to_bits()}));

  pointer_at(1000.0f, 1000.0f);
  ASSERT_TRUE(host->paste_clipboard_payload(*text));
  const auto pasted_a = note_with_text("a", {a});
  const auto pasted_b = note_with_text("b", {b});
  ASSERT_TRUE(pasted_a && pasted_b);
  const auto member = world().get<core::GroupMember>(*pasted_a);
  ASSERT_TRUE(member);
  // The ids in the payload are those of the sources. Had they not been mapped to the new entities,
  // the pasted note would have joined the old group.
  EXPECT_NE(member->group, group);
  ASSERT_TRUE(world().get<core::GroupMembers>(member->group));
  EXPECT_EQ(world().get<core::GroupMembers>(member->group)->members, (std::vector<core::Entity>{*pasted_a, *pasted_b}));
  EXPECT_EQ(world().get<core::GroupMember>(*pasted_b)->group, member->group);
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{member->group});
}

TEST_F(Clipboard, AGroupOfAnotherKindIsRegroupedFromItsMembers) {
  const core::Entity a = note("a", 0, 0);
  const core::Entity b = note("b", 200, 0);
  const core::Entity group = group_of({a, b});
  (void)world().insert_component(group, core::EntityType{"table"});
  // The type "table" replaced the "group" that group_of() had set. Such a group is not written
  // itself; "groups" holds the positions of its members in "source_entities", here 0 for a and 1
  // for b.
  const json payload = payload_of({group});
  EXPECT_EQ(payload["source_entities"], json::array({a.to_bits(), b.to_bits()}));
  EXPECT_EQ(payload["groups"], json::array({json::array({0, 1})}));
  // Their membership of the old group is not written.
  for (const json& list : payload["components"]) {
    for (const json& component : list) EXPECT_NE(component["type"], "group.member");
  }
}

TEST_F(Clipboard, AFrameTakesItsPlainContentsAndConnectorsBoundInsideIt) {
  const core::Entity frame = typed_note("frame", "frame", 0, 0);
  const core::Entity inside_a = note("inside a", 10, 10);
  const core::Entity inside_b = note("inside b", 50, 10);
  const core::Entity outside = note("outside", 900, 900);
  const core::Entity inner_frame = typed_note("inner frame", "frame", 20, 20);
  const core::Entity bound = typed_note("bound", "line");
  const core::Entity half = typed_note("half", "line");
  bind(bound, inside_a, inside_b);
  bind(half, inside_a, outside);
  // All five follow the frame, including the two expected to stay behind, so it is their kind or
  // their binding that leaves them out.
  for (const core::Entity follower : {inside_a, inside_b, inner_frame, bound, half}) {
    (void)world().insert_component(follower, core::Follower{frame});
  }
  const json payload = payload_of({frame});
  // The inner frame is missing because it is a frame itself, and `half` because one of its ends is
  // bound to a note outside. `bound` is kept, with both ends among the contents.
  EXPECT_EQ(payload["source_entities"],
            json::array({frame.to_bits(), inside_a.to_bits(), inside_b.to_bits(), bound.to_bits()}));
  EXPECT_EQ(payload["selected_sources"], json::array({frame.to_bits()}));
  // Runs parallel to "source_entities": the frame has no leader, and the other three name the
  // frame.
  EXPECT_EQ(payload["follower_leader_sources"], json::array({nullptr, frame.to_bits(), frame.to_bits(), frame.to_bits()}));
}

TEST_F(Clipboard, AnElementSelectedWithItsFrameFollowsThePastedFrame) {
  const core::Entity frame = typed_note("frame", "frame", 0, 0);
  const core::Entity inside = note("inside", 10, 10);
  (void)world().insert_component(inside, core::Follower{frame});
  const auto text = copy({frame, inside});
  ASSERT_TRUE(text);
  // The inside note was selected too, but its leader is in the selection, so the frame alone
  // stands for both.
  EXPECT_EQ(json::parse(*text)["selected_sources"], json::array({frame.to_bits()}));

  pointer_at(500.0f, 500.0f);
  ASSERT_TRUE(host->paste_clipboard_payload(*text));
  const auto pasted_frame = note_with_text("frame", {frame});
  const auto pasted_inside = note_with_text("inside", {inside});
  ASSERT_TRUE(pasted_frame && pasted_inside);
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{*pasted_frame});
  ASSERT_TRUE(world().get<core::Follower>(*pasted_inside));
  // The leader is the new frame; with the source's id kept, moving the old frame would drag the
  // pasted note.
  EXPECT_EQ(world().get<core::Follower>(*pasted_inside)->leader, *pasted_frame);
}

TEST_F(Clipboard, AConnectorBringsItsLabelTextRepointed) {
  const core::Entity label_text = note("label", 40, 40);
  const core::Entity connector = typed_note("connector", "line");
  (void)registry().replace_component(world(), connector, json{{"type", "line.label"}, {"textEntity", label_text.to_bits()}});
  const auto text = copy({connector});
  ASSERT_TRUE(text);
  const json payload = json::parse(*text);
  // The label text was not selected; it is reached through the connector's "textEntity".
  EXPECT_EQ(payload["source_entities"], json::array({connector.to_bits(), label_text.to_bits()}));
  EXPECT_EQ(payload["selected_sources"], json::array({connector.to_bits()}));

  ASSERT_TRUE(host->paste_clipboard_payload(*text));
  const auto pasted_connector = note_with_text("connector", {connector});
  const auto pasted_text = note_with_text("label", {label_text});
  ASSERT_TRUE(pasted_connector && pasted_text);
  // The reference inside the component's JSON is rewritten to the new label, so the two connectors
  // do not share one text.
  EXPECT_EQ(components(*pasted_connector)["line.label"]["textEntity"], pasted_text->to_bits());
  // Only the connector stood for the selection.
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{*pasted_connector});
}

TEST_F(Clipboard, SourcesAreOrderedByStackingValueWithGroupPositionsFollowing) {
  // The "grid" double turns its "zIndex" into the entity's stacking value, which is what the copy
  // sorts by.
  const core::Entity a = note("a", 0, 0, {json{{"type", "grid"}, {"zIndex", 7}}});
  const core::Entity b = note("b", 0, 0, {json{{"type", "grid"}, {"zIndex", -2}}});
  const core::Entity c = note("c", 0, 0, {json{{"type", "grid"}, {"zIndex", 7}}});
  const core::Entity group = group_of({a, b});
  (void)world().insert_component(group, core::EntityType{"set"});
  const json payload = payload_of({group, c});
  // Gathered as a, b, c; written b, a, c (a before c on equal values).
  EXPECT_EQ(payload["source_entities"], json::array({b.to_bits(), a.to_bits(), c.to_bits()}));
  // After sorting, b holds position 0 and a position 1, so their group is written as [0, 1], in
  // ascending order and not in the order of its member list.
  EXPECT_EQ(payload["groups"], json::array({json::array({0, 1})}));
}

TEST_F(Clipboard, ElementsWithoutComponentsYieldNoText) {
  const core::Entity bare = world().spawn();
  // An entity with nothing to write gives the same result as an empty selection, so a caller has
  // one case to handle.
  EXPECT_FALSE(copy({bare}).has_value());
  EXPECT_FALSE(copy({}).has_value());
}

TEST_F(Clipboard, ThePastePlacesTheCentreOnThePointerAsOneUndoStep) {
  const core::Entity a = placed_note("a", 0, 0);
  const core::Entity b = placed_note("b", 200, 100);
  const auto text = copy({a, b});  // centre (150, 75)
  ASSERT_TRUE(text);
  // Flushes and clears what the setup queued, so that the commits counted later are those of the
  // paste alone.
  host->flush_events();
  host.recorder.clear();
  const json before = board();

  pointer_at(1150.0f, 1075.0f);
  ASSERT_TRUE(host->paste_clipboard_payload(*text));
  const auto pasted_a = note_with_text("a", {a});
  const auto pasted_b = note_with_text("b", {b});
  ASSERT_TRUE(pasted_a && pasted_b);
  // The pointer at (1150, 1075) less the centre (150, 75) gives a shift of (1000, 1000). So a goes
  // from (0, 0) to (1000, 1000) and b from (200, 100) to (1200, 1100), keeping their distance.
  EXPECT_EQ(placed_at(*pasted_a), (core::Vec2{1000.0f, 1000.0f}));
  EXPECT_EQ(placed_at(*pasted_b), (core::Vec2{1200.0f, 1100.0f}));
  EXPECT_EQ(placed_at(a), (core::Vec2{0.0f, 0.0f}));
  host->flush_events();
  EXPECT_EQ(commits().size(), 1u);
  ASSERT_EQ(host->history().undo_list().size(), 1u);
  EXPECT_EQ(host->selected_entities(), (std::vector<core::Entity>{*pasted_a, *pasted_b}));

  // Pasting the same text again makes a second, independent set.
  ASSERT_TRUE(host->paste_clipboard_payload(*text));
  host->flush_events();
  // Two sources and two pastes of two notes each make six.
  EXPECT_EQ(live_notes().size(), 6u);
  EXPECT_EQ(host->history().undo_list().size(), 2u);
  // Each paste is one step, so two undos must bring back the very board from before, compared by
  // wire id and component.
  ASSERT_TRUE(host->undo());
  ASSERT_TRUE(host->undo());
  EXPECT_EQ(board(), before);
}

TEST_F(Clipboard, ChildrenKeepTheirCoordinatesAndAnEmptySelectionListSelectsAll) {
  // These ids only tie the parts of the payload together: the child's "parent" names the first
  // source and is mapped to the new parent on paste.
  const std::uint64_t parent_id = core::Entity{40, 1}.to_bits();
  const std::uint64_t child_id = core::Entity{41, 1}.to_bits();
  const json payload = {
      {"schema_version", 1},
      {"components",
       {{{{"type", "note"}, {"text", "parent"}}, core::transform_to_json(core::Transform{{10, 10}, {1, 1}, 0, 0})},
        {{{"type", "note"}, {"text", "child"}},
         core::transform_to_json(core::Transform{{5, 5}, {1, 1}, 0, 0}),
         {{"type", "parent"}, {"entity", parent_id}}}}},
      {"source_entities", {parent_id, child_id}},
      {"center", {10.0, 10.0}},
      {"groups", json::array()}};
  pointer_at(110.0f, 60.0f);
  ASSERT_TRUE(host->paste_clipboard_payload(payload.dump()));
  const auto parent = note_with_text("parent");
  const auto child = note_with_text("child");
  ASSERT_TRUE(parent && child);
  // The shift is (110, 60) - (10, 10) = (100, 50), which takes the parent from (10, 10) to (110,
  // 60). The child's (5, 5) is relative to its parent, so shifting it as well would move it twice.
  EXPECT_EQ(position(*parent), (core::Vec2{110.0f, 60.0f}));
  EXPECT_EQ(position(*child), (core::Vec2{5.0f, 5.0f}));
  EXPECT_EQ(components(*child)["parent"]["entity"], parent->to_bits());
  // The payload has no "selected_sources", and then every pasted element is selected.
  EXPECT_EQ(host->selected_entities(), (std::vector<core::Entity>{*parent, *child}));
}

TEST_F(Clipboard, WithoutTransformsTheElementsMoveByThePointerPosition) {
  const json payload = {{"schema_version", 1},
                        {"components", {{{{"type", "note"}, {"text", "x"}, {"x", 3.0}, {"y", 4.0}}}}},
                        {"source_entities", {core::Entity{50, 1}.to_bits()}},
                        {"selected_sources", {core::Entity{99, 1}.to_bits()}},
                        {"center", {0.0, 0.0}},
                        {"groups", json::array()}};
  pointer_at(100.0f, 200.0f);
  ASSERT_TRUE(host->paste_clipboard_payload(payload.dump()));
  const auto pasted = note_with_text("x");
  ASSERT_TRUE(pasted);
  // With the centre at (0, 0) the shift is the pointer position itself: 3 + 100 = 103 and 4 + 200
  // = 204. The move reaches the note's own coordinates although the payload has no transform.
  EXPECT_EQ(note_of(*pasted)["x"], 103.0);
  EXPECT_EQ(note_of(*pasted)["y"], 204.0);
  // Its source is not among the selected ones.
  EXPECT_TRUE(host->selected_entities().empty());
}

TEST_F(Clipboard, PluginsAdoptThePastedElementsIntoTheContainerUnderThePointer) {
  const core::Entity holder = note("holder", 0, 0);
  container_plugin->container = holder;
  const core::Entity a = note("a", 0, 0);
  const core::Entity b = note("b", 20, 0);
  const auto text = copy({a, b});
  ASSERT_TRUE(text);
  pointer_at(10.0f, 10.0f);
  ASSERT_TRUE(host->paste_clipboard_payload(*text));
  // The hook is called once for each pasted element, in the order of the sources.
  ASSERT_EQ(container_plugin->adopted.size(), 2u);
  EXPECT_EQ(container_plugin->adopted[0],
            (json{{"source", a.to_bits()}, {"into", holder.to_bits()}, {"order", 3}, {"count", 2}}));
  EXPECT_EQ(container_plugin->adopted[1]["order"], 4);
  // Elsewhere there is no container: the plug-ins still see the lists, with an entity that names nothing.
  pointer_at(500.0f, 500.0f);
  ASSERT_TRUE(host->paste_clipboard_payload(*text));
  // The list still holds the two calls of the first paste, so entries 2 and 3 belong to this one.
  // Without a drop target the order counts from 0, which gives the second element 1.
  EXPECT_EQ(container_plugin->adopted[2]["into"], 0u);
  EXPECT_EQ(container_plugin->adopted[3]["order"], 1);
}

TEST_F(Clipboard, UnreadableTextIsRejectedAndLoggedWithNothingChanged) {
  note("existing");
  host->flush_events();
  host.recorder.clear();
  const json before = board();
  struct Case {
    std::string text;
    std::string error_start;
  };
  const Case cases[] = {
      {"{not json", "invalid clipboard json: "},
      {R"({"schema_version":1,"components":[]})", "invalid clipboard json: "},  // required members missing
      {R"({"schema_version":2,"components":[],"source_entities":[],"center":[0,0],"groups":[]})",
       "unsupported clipboard schema version: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new capture for each case, so the log compared below holds the lines of this paste only.
    kavelo::testing::LogCapture log;
    const auto result = host->paste_clipboard_payload(c.text);
    ASSERT_FALSE(result);
    // Looks for the expected text at position 0 only, since what follows the prefix may be the
    // parser's own wording.
    EXPECT_EQ(result.error().rfind(c.error_start, 0), 0u) << result.error();
    // The whole log is compared: one warning with the same message the caller gets, and nothing
    // else.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning quillmere_renderer::host: paste_clipboard_payload rejected: " +
                                                     result.error()}));
    host->flush_events();
    EXPECT_EQ(board(), before);
    EXPECT_TRUE(commits().empty());
  }
}

TEST_F(Clipboard, AnEmptyPayloadCreatesNothing) {
  kavelo::testing::LogCapture log;
  // A well-formed payload without elements counts as a success, unlike the rejected texts above.
  ASSERT_TRUE(host->paste_clipboard_payload(
      R"({"schema_version":1,"components":[],"source_entities":[],"center":[0.0,0.0],"groups":[]})"));
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "info quillmere_renderer::tools::select: Paste: clipboard is empty (copy not yet fully implemented)"),
            lines.end());
  host->flush_events();
  EXPECT_TRUE(live_notes().empty());
  EXPECT_TRUE(commits().empty());
  // A step recorded here would cost the user an undo that changes nothing.
  EXPECT_TRUE(host->history().undo_list().empty());
}

}  // namespace
}  // namespace quillmere::renderer::history_test
