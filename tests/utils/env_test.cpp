/*
 * Checks that reading an environment variable tells an unset variable from an empty one and
 * returns text only when it is valid UTF-8.
 */
#include "quillmere/utils/env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(EnvVar, UnsetIsNone) {
  ::unsetenv("KAVELO_TEST_UNSET");
  EXPECT_FALSE(quillmere::utils::env_var("KAVELO_TEST_UNSET"));
}

TEST(EnvVar, ReadsUtf8Value) {
  ::setenv("KAVELO_TEST_VALUE", "Без названия", 1);
  EXPECT_EQ(quillmere::utils::env_var("KAVELO_TEST_VALUE"), "Без названия");
}

TEST(EnvVar, EmptyIsSetAndEmpty) {
  ::setenv("KAVELO_TEST_EMPTY", "", 1);
  EXPECT_EQ(quillmere::utils::env_var("KAVELO_TEST_EMPTY"), "");
}

// E9 opens a three-byte UTF-8 sequence, but the string ends there, so the value is dropped.
TEST(EnvVar, InvalidUtf8CountsAsUnset) {
  ::setenv("KAVELO_TEST_BAD", "caf\xE9", 1);
  EXPECT_FALSE(quillmere::utils::env_var("KAVELO_TEST_BAD"));
}

}  // namespace
