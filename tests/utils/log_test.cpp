/*
 * Covers the text that sets up logging and the loggers that obey it. A filter is a comma-separated
 * list of levels and target=level pairs, with an optional message pattern after a slash. The
 * parsers are tested on their own first, then a capture shows the same rules deciding which
 * messages get through.
 */
#include "quillmere/utils/log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace {

using quillmere::utils::LogStyle;
using quillmere::utils::parse_log_filter;
using quillmere::utils::parse_log_style;
namespace level = spdlog::level;

struct FilterCase {
  const char* text;
  const char* target;
  level::level_enum expected;
};

// A directive covers its target and whatever follows it after "::", so quillmere_renderer reaches
// quillmere_renderer::frame but not quillmere_renderer_extra. The more specific directive beats
// the general one. A target without a level means trace, and an unreadable level such as "loud"
// leaves the default, err.
TEST(LogFilter, LevelForTarget) {
  const FilterCase cases[] = {
      {"", "kavelo::board", level::err},
      {"info", "kavelo::board", level::info},
      {"WARN", "kavelo::board", level::warn},
      {"info,quillmere_renderer=debug", "quillmere_renderer", level::debug},
      {"info,quillmere_renderer=debug", "quillmere_renderer::frame", level::debug},
      {"info,quillmere_renderer=debug", "quillmere_renderer_extra", level::info},
      {"quillmere_utils=warn,quillmere_utils::net=trace", "quillmere_utils::net", level::trace},
      {"quillmere_utils=warn,quillmere_utils::net=trace", "quillmere_utils::fs", level::warn},
      {"kavelo::board", "kavelo::board", level::trace},
      {"kavelo::board=loud", "kavelo::board", level::err},
      {"off", "kavelo::board", level::off},
      {"debug/perf", "kavelo::board", level::debug},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_log_filter(c.text).level_for(c.target), c.expected) << c.text << " for " << c.target;
  }
}

TEST(LogFilter, PatternFollowsSlash) {
  EXPECT_EQ(parse_log_filter("info/took \\d+").message_pattern, "took \\d+");
  EXPECT_FALSE(parse_log_filter("info").message_pattern);
}

TEST(LogStyleParse, UnknownIsAuto) {
  EXPECT_EQ(parse_log_style("always"), LogStyle::Always);
  EXPECT_EQ(parse_log_style("never"), LogStyle::Never);
  EXPECT_EQ(parse_log_style("auto"), LogStyle::Auto);
  // Style names are matched by exact case, unlike filter levels, where "WARN" is accepted.
  EXPECT_EQ(parse_log_style("Always"), LogStyle::Auto);
  EXPECT_EQ(parse_log_style(""), LogStyle::Auto);
}

TEST(Logger, FilterAppliesPerTargetAndPattern) {
  kavelo::testing::LogCapture capture("error,test::loud=debug/keep");
  // The text contains "keep", so only the level can drop it: warn is below the error level that
  // applies to this target.
  quillmere::utils::logger("test::quiet").warn("keep quiet warning");
  quillmere::utils::logger("test::loud").debug("keep this");
  // Passes the debug level but lacks "keep", so the pattern drops it.
  quillmere::utils::logger("test::loud").debug("drop this");
  // Takes its debug level from test::loud, the parent target.
  quillmere::utils::logger("test::loud::inner").info("keep inner");
  EXPECT_THAT(capture.lines(), ::testing::ElementsAre("debug test::loud: keep this", "info test::loud::inner: keep inner"));
}

TEST(Logger, SameTargetSameLogger) {
  // Compares addresses: asking twice must give one object, not two equal ones.
  EXPECT_EQ(&quillmere::utils::logger("test::same"), &quillmere::utils::logger("test::same"));
}

}  // namespace
