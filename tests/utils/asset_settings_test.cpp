#include "quillmere/utils/net/asset_settings.hpp"

#include <map>
#include <utility>

#include <gtest/gtest.h>

namespace {

namespace utils = quillmere::utils;

class AssetSettings : public ::testing::Test {
 protected:
  void TearDown() override {
    utils::clear_base_url();
    utils::clear_cache_dir();
  }
};

struct ResolveCase {
  const char* name;
  std::optional<const char*> base;
  const char* input;
  const char* expected;
};

TEST_F(AssetSettings, ResolveUrl) {
  const ResolveCase cases[] = {
      {"absolute https stays", "https://cdn.example", "https://other.example/a.png", "https://other.example/a.png"},
      {"absolute http stays", "https://cdn.example", "http://other.example/a.png", "http://other.example/a.png"},
      {"leading slash removed once", "https://cdn.example", "/icons/a.svg", "https://cdn.example/icons/a.svg"},
      {"second leading slash stays", "https://cdn.example", "//icons/a.svg", "https://cdn.example//icons/a.svg"},
      {"relative joined", "https://cdn.example", "icons/a.svg", "https://cdn.example/icons/a.svg"},
      {"capital scheme is a path", "https://cdn.example", "HTTP://x/a", "https://cdn.example/HTTP://x/a"},
      {"trailing slashes of base removed", "https://cdn.example///", "a.png", "https://cdn.example/a.png"},
      {"no base", std::nullopt, "icons/a.svg", "icons/a.svg"},
      {"empty base", "", "/icons/a.svg", "/icons/a.svg"},
      {"base of slashes is empty", "//", "/icons/a.svg", "/icons/a.svg"},
  };
  for (const auto& c : cases) {
    if (c.base) {
      utils::set_base_url(*c.base);
    } else {
      utils::clear_base_url();
    }
    EXPECT_EQ(utils::resolve_url(c.input), c.expected) << c.name;
  }
}

// Expected names from an independent SipHash-1-3 (CPython's bytes hash under PYTHONHASHSEED=0):
//   PYTHONHASHSEED=0 python3 -c "print('%016x' % (hash(b'URL' + b'\xff') & (2**64-1)))"
struct NameCase {
  const char* url;
  const char* expected;
};

TEST_F(AssetSettings, CacheFileNameMatchesOracle) {
  const NameCase cases[] = {
      {"", "30406ea523c53def"},
      {"https://assets.example.com/icons/a.svg", "e27534ced4bdd068"},
      {"https://assets.example.com/icons/a.svg?X-Signature=abc", "e27534ced4bdd068"},
      {"http://127.0.0.1:8080/fonts/Roboto-Regular.ttf", "7ca962973870b405"},
      {"https://cdn.example.org/atlas/emoji.png#frag", "3de0cdebf1b3c3c1"},
      {"https://example.com/\xd0\xb4\xd0\xbe\xd1\x81\xd0\xba\xd0\xb0.png", "484062bbd6e449a8"},
      {"https://a.example/75", "00fcc69be10449c7"},  // leading zeros kept
  };
  utils::set_cache_dir("/cache/root");
  for (const auto& c : cases) {
    EXPECT_EQ(utils::cache_file_name_for_url(c.url), c.expected) << c.url;
    EXPECT_EQ(utils::cache_path_for_url(c.url), std::filesystem::path("/cache/root") / c.expected) << c.url;
  }
}

TEST_F(AssetSettings, QueryIsIgnoredButFragmentIsNot) {
  const std::string u = "https://assets.example.com/a.png";
  EXPECT_EQ(utils::cache_file_name_for_url(u + "?a=1"), utils::cache_file_name_for_url(u + "?b=2"));
  EXPECT_EQ(utils::cache_file_name_for_url(u + "?a=1"), utils::cache_file_name_for_url(u));
  EXPECT_NE(utils::cache_file_name_for_url(u + "#x"), utils::cache_file_name_for_url(u));
}

TEST_F(AssetSettings, NoCachePathWithoutFolder) {
  utils::clear_cache_dir();
  EXPECT_FALSE(utils::cache_path_for_url("https://assets.example.com/a.png"));
}

TEST_F(AssetSettings, UrlWithoutQueryCutsAtFirstQuestionMark) {
  EXPECT_EQ(utils::url_without_query("https://x/a?sig=1?b"), "https://x/a");
  EXPECT_EQ(utils::url_without_query("https://x/a#f"), "https://x/a#f");
}

TEST_F(AssetSettings, UrlForLogDropsUserInformationAndQuery) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:hunter2@assets.example.com/a.png?sig=1", "https://assets.example.com/a.png"},
      {"https://user@assets.example.com:8443/a.png", "https://assets.example.com:8443/a.png"},
      {"https://us@er:p@ss@host/a", "https://host/a"},
      {"http://user:pw@host", "http://host"},
      {"http://user:pw@host?x=1", "http://host"},
      {"https://host/a@b/c", "https://host/a@b/c"},
      {"https://host/a#x@y", "https://host/a#x@y"},
      {"/assets/fonts/fonts.json", "/assets/fonts/fonts.json"},
      {"mail@host/a", "mail@host/a"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(utils::url_for_log(url), shown) << url;
}

struct EnvCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::optional<std::filesystem::path> expected;
};

TEST(AssetCacheDir, FromEnvironment) {
  const EnvCase cases[] = {
      {"explicit folder is used itself",
       {{"QUILLMERE_CACHE_DIR", "/srv/cache"}, {"XDG_CACHE_HOME", "/x"}, {"HOME", "/home/u"}},
       std::filesystem::path("/srv/cache")},
      {"xdg gets kavelo/assets", {{"XDG_CACHE_HOME", "/x"}, {"HOME", "/home/u"}}, "/x/kavelo/assets"},
      {"home gets .cache/kavelo/assets", {{"HOME", "/home/u"}}, "/home/u/.cache/kavelo/assets"},
      {"empty values count as unset", {{"QUILLMERE_CACHE_DIR", ""}, {"XDG_CACHE_HOME", ""}, {"HOME", "/h"}},
       "/h/.cache/kavelo/assets"},
      {"nothing set", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      const auto found = c.env.find(std::string(name));
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(utils::asset_cache_dir_from_env(lookup), c.expected) << c.name;
  }
}

}  // namespace
