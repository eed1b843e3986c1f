/*
 * Builds commit records from hand-made actions and checks the payload they produce, both as a JSON
 * value and as appended text. The helpers below assemble actions with or without operation lists
 * and derive the stripped form that the payload should contain. Both outputs must agree, including
 * for text that is not valid UTF-8 and for a record without actions.
 */
#include "quillmere/core/interaction/commit_record.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using quillmere::core::CommitRecord;
using quillmere::core::append_commit_payload_text;
using quillmere::core::commit_payload_json;
using quillmere::core::make_commit_record;

json set_field(const char* field, json value, std::uint64_t hlc) {
  return json{{"component", "transform"}, {"entity", 5},          {"field", field},
              {"op", "set_field"},        {"stamp", {{"actor", 9}, {"hlc", hlc}}}, {"value", std::move(value)}};
}

json command(const char* name) { return json{{"type", "set_component"}, {"entity", 5}, {"component", {{"type", name}}}}; }

// A null argument leaves its key out altogether, while an empty array still sets it. That
// difference matters to the cases below, and action(nullptr) doubles as the expected form of an
// action after stripping.
json action(json ops, json inverse_ops = nullptr) {
  json made{{"forward", json::array({command("transform")})}, {"inverse", json::array({command("transform")})}};
  if (!ops.is_null()) made["ops"] = std::move(ops);
  if (!inverse_ops.is_null()) made["inverse_ops"] = std::move(inverse_ops);
  return made;
}

json without_operations(json made) {
  made.erase("ops");
  made.erase("inverse_ops");
  return made;
}

// The payload is what the service always received: the actions stripped of their operations, the id, and the
// operations of every action in order only when all of them had some key "ops" and there is at least one.
TEST(CommitRecord, PayloadAndItsText) {
  // This action also has inverse operations, which must disappear from the sent action and must
  // not show up among the collected operations.
  const json a = action(json::array({set_field("position", {1.0, 2.0}, 10), set_field("rotation", 0.5, 10)}),
                        json::array({set_field("rotation", 0.0, 11)}));
  const json b = action(json::array({set_field("scale", {1.0, 1.0}, 12)}));
  struct Case {
    const char* name;
    json actions;
    json expected;
  };
  // In the first case two operations from a and one from b make a list of three, in that order. In
  // the fourth, the 7 counts as a present key but contributes nothing, so only the operation of b
  // is sent.
  const Case cases[] = {
      {"every action has operations", json::array({a, b}),
       {{"actions", json::array({without_operations(a), without_operations(b)})},
        {"client_event_id", "p:3"},
        {"ops", json::array({a["ops"][0], a["ops"][1], b["ops"][0]})}}},
      {"one action without operations sends none", json::array({a, action(nullptr)}),
       {{"actions", json::array({without_operations(a), action(nullptr)})}, {"client_event_id", "p:3"}}},
      {"only empty operation lists send none", json::array({action(json::array()), action(json::array())}),
       {{"actions", json::array({action(nullptr), action(nullptr)})}, {"client_event_id", "p:3"}}},
      {"a list that is not a list adds nothing", json::array({action(7), b}),
       {{"actions", json::array({action(nullptr), without_operations(b)})},
        {"client_event_id", "p:3"},
        {"ops", json::array({b["ops"][0]})}}},
      {"an action that is not an object is sent as it is", json::array({3, b}),
       {{"actions", json::array({3, without_operations(b)})}, {"client_event_id", "p:3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommitRecord record = make_commit_record(std::make_shared<const json>(c.actions), "p:3", nullptr);
    EXPECT_EQ(commit_payload_json(record), c.expected);
    // The starting character shows that the text is appended and that earlier content is kept.
    std::string text = "<";
    append_commit_payload_text(text, record);
    // The JSON library keeps object keys sorted and dumps without spaces, so the appended text has
    // to match in key order and spacing, byte for byte.
    EXPECT_EQ(text, "<" + c.expected.dump());
  }
}

TEST(CommitRecord, TextOfInvalidUtf8IsReplacedLikeTheJsonWriter) {
  // Invalid bytes are placed in a field name, a value, an action key and the event id, so that
  // each kind of string in the payload is covered.
  json odd = action(json::array({set_field("label\xff", "caf\xe9", 1)}));
  odd["note\xfe"] = "x\xff";
  const CommitRecord record = make_commit_record(std::make_shared<const json>(json::array({odd})), "id\xff", nullptr);
  std::string text;
  append_commit_payload_text(text, record);
  // The default dump throws on invalid UTF-8, so the comparison asks for replacement explicitly.
  EXPECT_EQ(text, commit_payload_json(record).dump(-1, ' ', false, json::error_handler_t::replace));
  // These three bytes are U+FFFD, the replacement character; finding them shows that the invalid
  // bytes were replaced and not dropped on both sides.
  EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(CommitRecord, RecordWithoutActionsIsAnEmptyCommit) {
  const CommitRecord record = make_commit_record(nullptr, "p:1", nullptr);
  // A null list of actions is turned into an empty one, so readers of the record may dereference
  // it.
  ASSERT_NE(record.actions, nullptr);
  EXPECT_FALSE(record.carries_ops);
  std::string text;
  append_commit_payload_text(text, record);
  EXPECT_EQ(text, R"({"actions":[],"client_event_id":"p:1"})");
}

}  // namespace
