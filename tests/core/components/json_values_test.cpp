#include "quillmere/core/components/json_values.hpp"

#include <limits>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using quillmere::core::json_member;
using quillmere::core::json_type_member;

// The shortcut through the last member must find exactly what a plain lookup of "type" finds, wherever
// "type" sorts among the keys.
TEST(JsonTypeMember, FindsWhatJsonMemberFinds) {
  const struct {
    const char* name;
    json component;
  } cases[] = {
      {"TypeIsTheLastKey", {{"type", "bounds"}, {"size", {1, 2}}}},
      {"TypeAlone", {{"type", "grid"}}},
      {"KeysAfterType", {{"type", "shape"}, {"width", 3}, {"x", 1}}},
      {"KeysOnlyBeforeType", {{"size", 1}, {"entity", 2}}},
      {"KeysOnlyAfterType", {{"value", 1}, {"x", 2}}},
      {"KeyJustAboveType", {{"typed", 1}, {"type", "a"}}},
      {"KeyJustBelowType", {{"typ", 1}}},
      {"TypeNotAText", {{"type", 5}, {"z", 0}}},
      {"EmptyObject", json::object()},
      {"Array", json::array({"type"})},
      {"Text", "type"},
      {"Null", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_type_member(c.component), json_member(c.component, "type"));
  }
}

}  // namespace

namespace {

TEST(FiniteF32FromJson, NumbersPastTheFloatRangeAreNotFinite) {
  using quillmere::core::finite_f32_from_json;
  EXPECT_EQ(finite_f32_from_json(json(1e308)), std::nullopt);
  EXPECT_EQ(finite_f32_from_json(json(-1e308)), std::nullopt);
  EXPECT_EQ(finite_f32_from_json(json(3.5e38)), std::nullopt);
  // Within half a unit of the largest float the number still rounds to it.
  EXPECT_EQ(finite_f32_from_json(json(3.4028235e38)), std::numeric_limits<float>::max());
  EXPECT_EQ(finite_f32_from_json(json(1.5)), 1.5f);
}

}  // namespace
