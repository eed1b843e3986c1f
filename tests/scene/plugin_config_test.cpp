/*
 * Checks how a plugin config text is read: which JSON forms give a list of names, and which
 * message a refusal carries. read_plugin_config returns either the entries in list order or an
 * error string, and names_of reduces the entries to plain names so that whole lists can be
 * compared. Refusals fall into three groups here: nesting that is too deep, JSON that fits no
 * accepted form, and broken syntax, whose message must also carry a line and a column. The default
 * text is pinned by size and ends, then read back through the same reader.
 */
#include "quillmere/scene/plugin_config.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmere::scene {
namespace {

const std::vector<std::string> default_names = {
    "grid",          "overlay",       "line",         "shape",         "frame",       "layout",
    "table",         "pen",           "highlighter",  "freedraw",      "eraser",      "shape-element",
    "line-element",  "image-element", "audio-element", "task-card",    "mindmap-node", "video-element",
    "pen-element",   "text-element",  "text",         "svg",           "pdf",         "animation",
    "sticker",       "button",        "file",         "link"};

std::vector<std::string> names_of(const PluginConfig& config) {
  std::vector<std::string> names;
  for (const PluginEntry& entry : config.plugins) names.push_back(entry.name);
  return names;
}

TEST(PluginConfig, ListsNestedPastTheLimitAreRefusedWhileParsing) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const auto config = read_plugin_config(deep);
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(), "invalid plugins config: recursion limit exceeded");
  // The ignored member "x" is still parsed, so its depth counts: 510 arrays inside the outer
  // object make 511 open containers, which must be accepted. The 100,000 arrays above must come
  // back as an error value.
  const std::string shallow = "{\"plugins\": [\"grid\"], \"x\": " + std::string(510, '[') + std::string(510, ']') + "}";
  EXPECT_TRUE(read_plugin_config(shallow).has_value());
}

TEST(PluginConfig, DefaultTextLayout) {
  const std::string_view text = default_plugin_config_text();
  // The size includes CRLF endings: 3 bytes for the brace line, 16 for the key line, 463 for the
  // 28 name lines (212 name characters plus 9 per line, less the last comma), then 5 and 3 to
  // close. LF endings would give 458.
  EXPECT_EQ(text.size(), 490u);
  EXPECT_TRUE(text.starts_with("{\r\n  \"plugins\": [\r\n    \"grid\",\r\n"));
  EXPECT_TRUE(text.ends_with("    \"link\"\r\n  ]\r\n}\r\n"));
}

TEST(PluginConfig, DefaultTextReadsTheTwentyEightNames) {
  const auto config = read_plugin_config(default_plugin_config_text());
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(names_of(*config), default_names);
}

TEST(PluginConfig, AcceptedForms) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> names;
  };
  // An object entry counts by its id alone. A different key may repeat beside it, while a repeated
  // id is refused in the next test.
  const Case cases[] = {
      {"BareArray", R"(["grid", "text"])", {"grid", "text"}},
      {"ObjectForm", R"({"plugins": ["grid"], "other": 1})", {"grid"}},
      {"EmptyBareArray", "[]", {}},
      {"EmptyObjectList", R"({"plugins": []})", {}},
      {"ObjectEntryReadByIdAlone", R"([{"id": "grid", "size": 3}, "text"])", {"grid", "text"}},
      {"MixedEntriesInObjectForm", R"({"plugins": [{"id": "a"}, "b"]})", {"a", "b"}},
      {"TrailingWhiteSpace", "[\"grid\"] \r\n\t", {"grid"}},
      {"RepeatedOtherKeyIgnored", R"([{"id": "x", "k": 1, "k": 2}])", {"x"}},
      {"NamesKeptVerbatim", R"(["Grid", "grid "])", {"Grid", "grid "}},
  };
  for (const Case& form : cases) {
    SCOPED_TRACE(form.name);
    const auto config = read_plugin_config(form.text);
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(names_of(*config), form.names);
  }
}

TEST(PluginConfig, MismatchedFormsGiveTheUntaggedMessage) {
  const std::string expected = "invalid plugins config: data did not match any variant of untagged enum PluginConfig";
  struct Case {
    const char* name;
    const char* text;
  };
  // Each of these texts is well-formed JSON, so it is the shape that fails, and one fixed message
  // covers them all without naming the entry at fault.
  const Case cases[] = {
      {"EntryWithoutId", R"([{"name": "grid"}])"},
      {"EntryWithIdTwice", R"([{"id": "grid", "id": "text"}])"},
      {"IdNotAString", R"([{"id": 3}])"},
      {"ArrayEntry", R"([["grid"]])"},
      {"NumberEntry", R"([1])"},
      {"BooleanEntry", R"({"plugins": [true]})"},
      {"NullEntry", R"([null])"},
      {"ObjectWithoutPlugins", R"({"list": []})"},
      {"PluginsTwice", R"({"plugins": [], "plugins": ["grid"]})"},
      {"PluginsNotAnArray", R"({"plugins": "grid"})"},
      {"TopLevelString", R"("grid")"},
      {"TopLevelNumber", "3"},
  };
  for (const Case& mismatch : cases) {
    SCOPED_TRACE(mismatch.name);
    const auto config = read_plugin_config(mismatch.text);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error(), expected);
  }
}

TEST(PluginConfig, SyntaxErrorsNameTheirPlace) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"Truncated", "{\r\n  \"plugins\": [\r\n    \"grid\",\r\n"},
      {"TrailingGarbage", R"(["grid"] x)"},
      {"TwoValues", "[] []"},
      {"Empty", ""},
  };
  for (const Case& broken : cases) {
    SCOPED_TRACE(broken.name);
    const auto config = read_plugin_config(broken.text);
    ASSERT_FALSE(config.has_value());
    EXPECT_TRUE(config.error().starts_with("invalid plugins config: ")) << config.error();
    EXPECT_NE(config.error().find("line "), std::string::npos) << config.error();
    EXPECT_NE(config.error().find("column "), std::string::npos) << config.error();
  }
}

}  // namespace
}  // namespace quillmere::scene
