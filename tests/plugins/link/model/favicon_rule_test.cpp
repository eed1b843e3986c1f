/*
 * Checks the rule that decides whether a link shows its favicon or falls back to the arrow, which
 * is signalled by an empty optional. Settings come either from a literal or from JSON, and
 * favicon_url_for weighs the link's URL against them. The rule first needs a web URL, then
 * compares origin and board id, so the last tests pin down the settings parser and the scheme
 * check on their own.
 */
#include "quillmere/plugins/link/model/favicon_rule.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmere::plugins::link {
namespace {

// The origin carries a port, so the table can vary scheme and port separately and show that both
// count.
constexpr const char* origin = "https://kavelo.local:8443";
constexpr const char* favicon = "https://kavelo.local:8443/link/favicon?url=x";

// Gives every URL the same favicon address, so an empty result comes from the URL or the settings,
// not from a missing favicon.
std::optional<std::string> favicon_for(const std::string& url, const LinkSettings& settings) {
  return favicon_url_for(core::EntityLink{url, favicon}, settings);
}

TEST(FaviconRule, ALinkToTheOpenBoardShowsTheArrowAndEveryOtherWebLinkItsFavicon) {
  const LinkSettings open{origin, "B1"};
  struct Case {
    const char* name;
    std::string url;
    // False has two causes in the table: the link leads to the open board, or its URL is not a web
    // URL.
    bool shows_favicon;
  };
  const std::string o = origin;
  // The board id is compared as a whole path segment: "B12" merely starts with "B1" and keeps its
  // favicon, while doubled and trailing slashes, a query or a fragment make no difference.
  const Case cases[] = {
      {"the board", o + "/board/B1", false},
      {"boards, with a query", o + "/boards/B1?entity_id=5", false},
      {"two slashes and a trailing one", o + "//board/B1/", false},
      {"a fragment", o + "/board/B1#top", false},
      {"another id", o + "/board/B12", true},
      {"an empty id", o + "/board/", true},
      {"another port", "https://kavelo.local:9443/board/B1", true},
      {"the other scheme", "http://kavelo.local:8443/board/B1", true},
      {"the path starts at the question mark", o + "?board/B1", true},
      {"the origin alone", o, true},
      {"another page of the service", o + "/home", true},
      {"capitals in the scheme", "HTTPS://kavelo.local:8443/x", false},
      {"not a web URL", "ftp://kavelo.local/x", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shown = favicon_for(c.url, open);
    EXPECT_EQ(shown.has_value(), c.shows_favicon) << c.url;
    if (shown) {
      EXPECT_EQ(*shown, favicon);
    }
  }
}

TEST(FaviconRule, WithoutBothSettingsNoLinkCountsAsTheOpenBoard) {
  const std::string to_board = std::string(origin) + "/board/B1";
  EXPECT_EQ(favicon_for(to_board, {}), favicon);
  EXPECT_EQ(favicon_for(to_board, LinkSettings{origin, std::nullopt}), favicon);
  EXPECT_EQ(favicon_for(to_board, LinkSettings{std::nullopt, "B1"}), favicon);
  EXPECT_EQ(favicon_url_for(core::EntityLink{"https://a.b", std::nullopt}, {}), std::nullopt)
      << "a web link without a favicon address shows the arrow";
}

TEST(FaviconRule, SettingsOfTheWrongTypeAreAbsent) {
  // A member of the wrong type is dropped alone; the valid board id beside it is still read.
  const auto settings = link_settings_from_json(nlohmann::json::parse(R"({"currentOrigin": 5, "currentBoardId": "b1"})"));
  EXPECT_EQ(settings.current_origin, std::nullopt);
  EXPECT_EQ(settings.current_board_id, "b1");
  // A root that is not an object yields default settings instead of an error.
  EXPECT_EQ(link_settings_from_json(nlohmann::json::parse("[1]")), LinkSettings{});
  EXPECT_EQ(link_settings_from_json(nlohmann::json::parse(R"({"currentOrigin":"o"})")), (LinkSettings{"o", std::nullopt}));
}

TEST(FaviconRule, WebUrlsAreTheTwoSchemesByteForByte) {
  EXPECT_TRUE(is_web_url("http://x"));
  EXPECT_TRUE(is_web_url("https://x"));
  EXPECT_FALSE(is_web_url("Https://x"));
  EXPECT_FALSE(is_web_url("https:/x"));
  EXPECT_FALSE(is_web_url("mailto:x"));
}

}  // namespace
}  // namespace quillmere::plugins::link
