/*
 * Checks parse_path_data against tables of path text and the segments expected from it. Small
 * helpers build the expected segments, and describe turns both lists into text, so a case passes
 * when the two strings match. The first table holds text that reads through to its end, odd number
 * forms included; the second holds text that goes wrong or breaks off, where the segments
 * completed before that point are kept. The last test looks at a stored float directly, because it
 * is about rounding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/path.hpp"

namespace quillmere::plugins::pdf {
namespace {

using Kind = PathSegmentKind;

// A segment carries six floats whatever its kind. The slots a kind does not use must be 0 here,
// because describe prints all six and a leftover value in the parser's result would fail the case.
PathSegment move(float x, float y) { return {Kind::MoveTo, {x, y, 0, 0, 0, 0}}; }
PathSegment line(float x, float y) { return {Kind::LineTo, {x, y, 0, 0, 0, 0}}; }
PathSegment quad(float cx, float cy, float x, float y) { return {Kind::QuadTo, {cx, cy, x, y, 0, 0}}; }
PathSegment cubic(float x1, float y1, float x2, float y2, float x, float y) { return {Kind::CubicTo, {x1, y1, x2, y2, x, y}}; }
PathSegment close_path() { return {Kind::Close, {}}; }

// Comparing text lets a failed case print both lists in readable form. std::to_string writes six
// decimals, so 2.5 becomes 2.500000 and differences finer than that do not show.
std::string describe(const std::vector<PathSegment>& segments) {
  std::string text;
  for (const PathSegment& segment : segments) {
    text += std::to_string(static_cast<int>(segment.kind));
    for (const float value : segment.points) text += " " + std::to_string(value);
    text += "; ";
  }
  return text;
}

TEST(PathData, CommandsBecomeSegments) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<PathSegment> segments;
  };
  // A smooth command mirrors the last control through the current point: control (10, 10) seen
  // from (10, 0) gives 2·10 − 10 = 10 and 2·0 − 10 = −10. In the chained T case the computed
  // control (15, −10) is itself mirrored through (20, 0) to (25, 10). A relative move after a
  // close counts from the subpath's start, so 3 + 5 = 8, not 10 + 5.
  const std::vector<Case> cases = {
      {"numbers after a move continue as lines", "M10 20 30 40", {move(10, 20), line(30, 40)}},
      {"relative move continues as relative lines", "m10 20 30 40", {move(10, 20), line(40, 60)}},
      {"a line after a close starts from the subpath start", "M0 0L10 10Z l5 0",
       {move(0, 0), line(10, 10), close_path(), line(5, 0)}},
      {"relative move after a close starts from the subpath start", "M3 3 L10 10 z m5 5",
       {move(3, 3), line(10, 10), close_path(), move(8, 8)}},
      {"horizontal and vertical, absolute and relative", "M1 2 H10 V20 h-5 v-5",
       {move(1, 2), line(10, 2), line(10, 20), line(5, 20), line(5, 15)}},
      {"smooth cubic reflects the second control", "M0 0 C 0 10 10 10 10 0 S 20 -10 20 0",
       {move(0, 0), cubic(0, 10, 10, 10, 10, 0), cubic(10, -10, 20, -10, 20, 0)}},
      {"smooth cubic without a cubic before starts at the current point", "M5 5 S 20 -10 20 0",
       {move(5, 5), cubic(5, 5, 20, -10, 20, 0)}},
      {"smooth cubic after a quadratic does not reflect", "M0 0 Q 5 10 10 0 S 20 -10 20 0",
       {move(0, 0), quad(5, 10, 10, 0), cubic(10, 0, 20, -10, 20, 0)}},
      {"relative cubic: every point from the point before", "m10 10 c1 1 2 2 3 3",
       {move(10, 10), cubic(11, 11, 12, 12, 13, 13)}},
      {"smooth quadratic reflects the control", "M0 0 Q 5 10 10 0 T 20 0",
       {move(0, 0), quad(5, 10, 10, 0), quad(15, -10, 20, 0)}},
      {"smooth quadratics chain their reflected controls", "M0 0 Q 5 10 10 0 T 20 0 T 30 0",
       {move(0, 0), quad(5, 10, 10, 0), quad(15, -10, 20, 0), quad(25, 10, 30, 0)}},
      {"smooth quadratic without a quadratic before is straight", "M4 4 T 20 0",
       {move(4, 4), quad(4, 4, 20, 0)}},
      {"arc becomes a line to its end", "M0 0 A 5 5 0 0 1 10 0", {move(0, 0), line(10, 0)}},
      {"relative arc ends relative to the current point", "M1 1 a 5 5 0 0 1 10 0", {move(1, 1), line(11, 1)}},
      {"exponent", "M0 0 L1e2 0", {move(0, 0), line(100, 0)}},
      {"negative exponent with capital E", "M0 0 L25E-1 0", {move(0, 0), line(2.5f, 0)}},
      {"a second dot starts a number", "M0 0 L1.5.5", {move(0, 0), line(1.5f, 0.5f)}},
      {"a sign starts a number", "M-1-2", {move(-1, -2)}},
      {"a leading plus and commas", "M+7,8", {move(7, 8)}},
      {"a lone sign is dropped", "M0 0 L- 5 5", {move(0, 0), line(5, 5)}},
      {"an exponent without digits is dropped", "M0 0 L1e 5 5", {move(0, 0), line(5, 5)}},
      {"a character that starts no number is skipped", "M0 0 # L5 5", {move(0, 0), line(5, 5)}},
      {"non-ASCII bytes are skipped", "M0 0 \xC3\xA9 L5 5", {move(0, 0), line(5, 5)}},
      {"all separators", "M\t1\n2\r\f,L 3 4", {move(1, 2), line(3, 4)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(parse_path_data(c.text)), describe(c.segments)) << c.name;
  }
}

TEST(PathData, MalformedTextKeepsWhatCameBefore) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<PathSegment> segments;
  };
  // Nothing behind the stop is read: in "M0 0 L 5 L 6 6" the second L comes where a y is due, so
  // the complete pair after it is lost as well. Dropping 1e400 leaves the 0 behind it as an x
  // without a y, and no line results.
  const std::vector<Case> cases = {
      {"an unknown letter stops", "M0 0 L10 0 X 5 5 L 0 0", {move(0, 0), line(10, 0)}},
      {"an 'e' standing alone stops", "M0 0 e 5 5", {move(0, 0)}},
      {"a number before any command", "10 10 L 20 20", {}},
      {"a line missing its y", "M0 0 L 5", {move(0, 0)}},
      {"a number without a partner after a dot split", "M0 0 L1.5.5 2", {move(0, 0), line(1.5f, 0.5f)}},
      {"a letter where a number is due", "M0 0 L 5 L 6 6", {move(0, 0)}},
      {"a command with no numbers at all", "M0 0 L10 0 M", {move(0, 0), line(10, 0)}},
      {"a number after a close", "M0 0 L5 5 Z 5 5", {move(0, 0), line(5, 5), close_path()}},
      {"a number too large for a double is dropped", "M0 0 L1e400 0", {move(0, 0)}},
      {"a cubic short of its end point", "M0 0 C1 1 2 2 3", {move(0, 0)}},
      {"an arc short of one number", "M0 0 A 5 5 0 0 1 10", {move(0, 0)}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(parse_path_data(c.text)), describe(c.segments)) << c.name;
  }
}

TEST(PathData, CoordinatesAreAddedInDoublesAndStoredAsFloats) {
  // 16777217 is not a float; the sum must be formed before narrowing for the relative point to land on 2^24 + 2.
  const auto segments = parse_path_data("M16777217 0 l1 0");
  ASSERT_EQ(segments.size(), 2u);
  // Narrowing first would store 16777216, and adding 1 to that gives 16777217, which rounds back
  // to 16777216 as a float.
  EXPECT_EQ(segments[1].points[0], 16777218.0f);
}

}  // namespace
}  // namespace quillmere::plugins::pdf
