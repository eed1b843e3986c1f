/*
 * Checks the compact text that sums up a presence entry: its key, its mode, and three flags for
 * the members transforms, handle_edit and overlays. Signatures are drawn one by one from a range
 * and then joined in sorted order, so the joined text does not depend on the order of the list.
 */
#include "quillmere/core/interaction/presence_signature.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using quillmere::core::joined_presence_signatures;
using quillmere::core::next_remote_presence_state;
using quillmere::core::presence_signature;

TEST(PresenceSignature, Texts) {
  struct Case {
    const char* name;
    const char* key;
    json presence;
    const char* expected;
  };
  // The flags report that a member exists, not what it holds, so null, false and an empty array
  // count as true. A mode that is missing or not text reads as "cursor".
  const Case cases[] = {
      {"only overlays, no mode", "u7", json{{"overlays", json::array()}}, "u7:cursor:tfalse:hfalse:otrue"},
      {"string mode, every member", "a", json{{"mode", "laser"}, {"transforms", 1}, {"handle_edit", nullptr},
                                              {"overlays", false}},
       "a:laser:ttrue:htrue:otrue"},
      {"numeric mode reads as cursor", "u1", json{{"mode", 5}}, "u1:cursor:tfalse:hfalse:ofalse"},
      {"members count whatever their value", "u2", json{{"transforms", nullptr}}, "u2:cursor:ttrue:hfalse:ofalse"},
      {"not an object", "u3", json::array({1, 2}), "u3:cursor:tfalse:hfalse:ofalse"},
  };
  for (const auto& c : cases) EXPECT_EQ(presence_signature(c.key, c.presence), c.expected) << c.name;
}

TEST(PresenceSignature, WalksEntriesThenJoinsSorted) {
  const std::map<std::string, json> entries = {
      {"zed", json::object()},
      {"amy", json{{"mode", "follow"}}},
  };
  std::vector<std::string> signatures;
  // The call advances this iterator itself, so the loop needs no increment and stops at the first
  // empty result.
  auto it = entries.begin();
  while (auto signature = next_remote_presence_state(it, entries.end())) signatures.push_back(*signature);
  ASSERT_EQ(signatures.size(), 2u);
  EXPECT_FALSE(next_remote_presence_state(it, entries.end()).has_value());

  // The map yields its keys in order, so the list is reversed to make the join do the sorting.
  std::reverse(signatures.begin(), signatures.end());
  EXPECT_EQ(joined_presence_signatures(signatures),
            "amy:follow:tfalse:hfalse:ofalse|zed:cursor:tfalse:hfalse:ofalse");
  EXPECT_EQ(joined_presence_signatures({}), "");
}

}  // namespace
