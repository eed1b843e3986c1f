/*
 * Checks what the shell prepares at startup: the window size from saved text or from the file
 * beside the session, and the icon from raw pixels. Parsing gives no size for unusable text, and
 * loading turns that, like an absent or unreadable file, into the default, so a damaged setting
 * doesn't stop the start. The loading tests borrow the settings fixture for its folder and
 * variables.
 */
#include "kavelo/app/shell/startup.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/settings/settings_fixture.hpp"

namespace kavelo::app {
namespace {

struct SizeCase {
  const char* name;
  const char* text;
  Size expected;
};

TEST(WindowSize, ParsedOrDefault) {
  const Size fallback = default_window_size;
  // Both sides must be numbers above 200, the limit itself excluded, and one bad side discards the
  // whole size. 1e39 fits a double but exceeds the largest float, about 3.4e38, and 1e400 exceeds
  // even a double; neither may become an infinite window.
  const SizeCase cases[] = {
      {"saved size kept", R"({"width":1280,"height":720})", {1280.0F, 720.0F}},
      {"reals kept", R"({"height":720.0,"width":1280.0})", {1280.0F, 720.0F}},
      {"just above the limit", R"({"width":200.5,"height":300})", {200.5F, 300.0F}},
      {"other members ignored", R"({"width":900,"height":700,"x":5})", {900.0F, 700.0F}},
      {"width of 200 refused", R"({"width":200,"height":900})", fallback},
      {"height of 200 refused", R"({"width":900,"height":200})", fallback},
      {"negative side", R"({"width":-900,"height":700})", fallback},
      {"width as text", R"({"width":"1280","height":720})", fallback},
      {"only one member", R"({"width":1280})", fallback},
      {"empty file", "", fallback},
      {"an array", "[1280,720]", fallback},
      {"not JSON", "{width:1280", fallback},
      {"a side beyond the float range", R"({"width":1e39,"height":720})", fallback},
      {"a side beyond the double range", R"({"width":1280,"height":1e400})", fallback},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(parse_window_size(test.text).value_or(fallback), test.expected) << test.name;
  }
}

// Gives these tests a suite name of their own, which the fixture uses in the path of their output
// folder.
class LoadWindowSize : public testing::SettingsTest {};

TEST_F(LoadWindowSize, ReadsTheFileBesideTheSession) {
  const auto session = use_session_file();
  write_file(session.parent_path() / "window.json", R"({"width":1280,"height":720})");
  EXPECT_EQ(load_window_size(env()), (Size{1280.0F, 720.0F}));
}

TEST_F(LoadWindowSize, DefaultWithoutSessionPathOrFile) {
  EXPECT_EQ(load_window_size(env()), default_window_size);  // neither QUILLMERE_SESSION_FILE nor HOME
  use_session_file();
  EXPECT_EQ(load_window_size(env()), default_window_size);  // no window.json
}

TEST_F(LoadWindowSize, FolderInPlaceOfTheFileGivesTheDefault) {
  const auto session = use_session_file();
  // The path exists but can't be read as a file, so a check for existence alone would not be
  // enough.
  std::filesystem::create_directories(session.parent_path() / "window.json");
  EXPECT_EQ(load_window_size(env()), default_window_size);
}

TEST(WindowIcon, PixelDataMustMatchTheSize) {
  // Four bytes per pixel: 2 × 3 × 4 = 24. The lengths 20 and 28 are whole pixels, five and seven,
  // so the total has to be compared, not just divisibility by 4.
  EXPECT_TRUE(window_icon_from_rgba(2, 3, std::vector<std::uint8_t>(24)).has_value());
  EXPECT_FALSE(window_icon_from_rgba(2, 3, std::vector<std::uint8_t>(23)).has_value()) << "not a multiple of 4";
  EXPECT_FALSE(window_icon_from_rgba(2, 3, std::vector<std::uint8_t>(20)).has_value()) << "too short";
  EXPECT_FALSE(window_icon_from_rgba(2, 3, std::vector<std::uint8_t>(28)).has_value()) << "too long";
  // The product is taken in 64 bits: 2^16 × 2^16 × 4 does not wrap to 0.
  EXPECT_FALSE(window_icon_from_rgba(65536, 65536, {}).has_value());
}

}  // namespace
}  // namespace kavelo::app
