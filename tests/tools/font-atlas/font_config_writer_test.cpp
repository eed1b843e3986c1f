/*
 * Tests write_font_config against real files: small font entries are written to a temporary
 * folder, the list is built from them, and either the resulting JSON or the error text is checked.
 * The fixture makes the folder before each test and removes it afterwards.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "font_assets.hpp"

namespace {

using namespace kavelo::font_atlas;
using ::testing::HasSubstr;

class FontConfigWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the fixture's tests out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("font-config-writer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // An empty body stands for a minimal valid entry carrying the id; other text is written
  // unchanged. Calling it twice with one id rewrites the same file and returns the same path,
  // which is how the "listed twice" case is made.
  std::filesystem::path entry(const std::string& id, const std::string& body = "") {
    const auto path = folder_ / (id + ".json");
    // The unnamed stream closes at the end of the statement, so the entry is on disk before the
    // writer reads it.
    std::ofstream(path) << (body.empty() ? R"({"id": ")" + id + R"(", "name": "N", "variants": {"regular": "R"}})"
                                         : body);
    return path;
  }

  std::filesystem::path folder_;
};

TEST_F(FontConfigWriter, ListsTheEntriesInOrderWithTheDefaultAndFallbackFonts) {
  ConfigOptions options{folder_ / "fonts.json", {entry("roboto"), entry("times"), entry("symbols")}, "roboto",
                        {"roboto", "symbols"}};
  ASSERT_TRUE(write_font_config(options));
  std::ifstream in(options.out);
  const auto written = nlohmann::json::parse(in);
  EXPECT_EQ(written["defaultFont"], "roboto");
  ASSERT_EQ(written["fonts"].size(), 3u);
  EXPECT_EQ(written["fonts"][1]["id"], "times");
  EXPECT_EQ(written["fallbackFonts"], nlohmann::json::array({"roboto", "symbols"}));
}

TEST_F(FontConfigWriter, RefusesWhatWouldMakeABrokenList) {
  const struct {
    const char* name;
    std::vector<std::string> entries;
    std::string default_font;
    std::vector<std::string> fallbacks;
    const char* fault;
  } cases[] = {
      {"unlisted default", {"a"}, "b", {}, "default font \"b\" is not listed"},
      {"unlisted fallback", {"a"}, "a", {"c"}, "fallback font \"c\" is not listed"},
      {"listed twice", {"a", "a"}, "a", {}, "listed twice"},
      {"missing entry", {"missing"}, "a", {}, "cannot read"},
      {"not an entry", {"broken"}, "a", {}, "is not a font entry"},
  };
  for (const auto& c : cases) {
    // Entries are filled in per case, since "missing" needs a path where no file was written and
    // "broken" needs cut-off JSON.
    ConfigOptions options{folder_ / "fonts.json", {}, c.default_font, c.fallbacks};
    for (const auto& id : c.entries) {
      if (id == "missing") options.entries.push_back(folder_ / "missing.json");
      else if (id == "broken") options.entries.push_back(entry("broken", "[1, 2"));
      else options.entries.push_back(entry(id));
    }
    auto written = write_font_config(options);
    ASSERT_FALSE(written) << c.name;
    // The last two cases also name a default, "a", that is not among their entries. They expect
    // the reading fault, so entries must be read before the default font is checked.
    EXPECT_THAT(written.error(), HasSubstr(c.fault)) << c.name;
  }
}

}  // namespace
