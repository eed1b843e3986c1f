#include "kavelo/app/messages/message_name.hpp"

#include <cctype>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace kavelo::app {
namespace {

template <std::size_t... I>
std::vector<std::string> all_names(std::index_sequence<I...>) {
  return {std::string(message_name(Message(std::in_place_index<I>)))...};
}

TEST(MessageName, EveryVariantHasItsOwnName) {
  static_assert(std::variant_size_v<Message> == 299);
  const std::vector<std::string> names = all_names(std::make_index_sequence<std::variant_size_v<Message>>());
  const std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), 299U);
  for (const std::string& name : names) {
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name[0]))) << name;
    for (char c : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
  }
}

TEST(MessageName, NamesTheVariantHeld) {
  const std::pair<Message, std::string_view> cases[] = {
      {msg::Tick{}, "Tick"},
      {msg::CursorMoved{{3.0F, 4.0F}}, "CursorMoved"},
      {msg::ZOrderStep{-1}, "ZOrderStep"},
      {msg::OverlaysClosed{}, "OverlaysClosed"},
      {msg::SaveNoticeExpired{}, "SaveNoticeExpired"},
      {msg::ConfirmDeleteBoard{"b1"}, "ConfirmDeleteBoard"},
      {msg::TogglePrivacyMode{}, "TogglePrivacyMode"},
  };
  for (const auto& [message, name] : cases) EXPECT_EQ(message_name(message), name);
}

}  // namespace
}  // namespace kavelo::app
