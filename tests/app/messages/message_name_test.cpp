/*
 * Checks that message names are complete, distinct and well formed by walking all variant indexes,
 * and that a built message is named after the type it holds.
 */
#include "kavelo/app/messages/message_name.hpp"

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace kavelo::app {
namespace {

TEST(MessageName, EveryVariantHasItsOwnName) {
  // Breaks the build when a message type is added or removed, so the count here and below has to
  // be updated with it.
  static_assert(message_kind_count == 300);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < message_kind_count; ++i) names.emplace_back(message_name_at(i));
  // One past the last index is allowed and gives an empty name.
  EXPECT_TRUE(message_name_at(message_kind_count).empty());
  // A set drops repeats, so two types sharing a name would leave 299 entries.
  const std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), 300U);
  for (const std::string& name : names) {
    ASSERT_FALSE(name.empty());
    // The cast matters because isupper and isalnum are undefined for negative char values.
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name[0]))) << name;
    for (char c : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
  }
}

TEST(MessageName, NamesTheVariantHeld) {
  // Each message is built in place and named through the variant, so no message is copied.
  EXPECT_EQ(message_name(Message(std::in_place_type<msg::Tick>)), "Tick");
  EXPECT_EQ(message_name(Message(std::in_place_type<msg::CursorMoved>, msg::CursorMoved{{3.0F, 4.0F}})), "CursorMoved");
  EXPECT_EQ(message_name(Message(std::in_place_type<msg::ZOrderStep>, msg::ZOrderStep{-1})), "ZOrderStep");
  EXPECT_EQ(message_name(Message(std::in_place_type<msg::OverlaysClosed>)), "OverlaysClosed");
  EXPECT_EQ(message_name(Message(std::in_place_type<msg::SaveNoticeExpired>)), "SaveNoticeExpired");
  EXPECT_EQ(message_name(Message(std::in_place_type<msg::ConfirmDeleteBoard>, msg::ConfirmDeleteBoard{"b1"})),
            "ConfirmDeleteBoard");
  EXPECT_EQ(message_name(Message(std::in_place_type<msg::TogglePrivacyMode>)), "TogglePrivacyMode");
}

}  // namespace
}  // namespace kavelo::app
