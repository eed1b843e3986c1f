/*
 * Drives the link codec and the plug-in's property calls against a world, comparing the JSON that
 * is saved back with what was given. Beside the component itself, the tests watch two side
 * effects: the change mark on the entity and the index of links that point at elements of the open
 * board. Tests that expect an index entry call open_board before writing the link, because the URL
 * is resolved against the stored origin and board id. Where a mark is to be credited to one call,
 * the change set is cleared just before it.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/entity_links.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/plugins/link/link_plugin.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::link {
namespace {

using nlohmann::json;

class LinkCodec : public kavelo::test::PluginCodecWorld<LinkPlugin> {
 protected:
  LinkCodec() : PluginCodecWorld("link") {}

  // Looks only at the change set, so it can be true for an entity that has no link, as after a
  // removal.
  bool link_marked(core::Entity entity) const {
    return world.changes.changed_entities_of<core::EntityLink>().contains(entity);
  }
  // A board "b1" at "https://kavelo.local", so that links to its elements resolve.
  void open_board() {
    // The origin and board id must match the text built in link_to, or the links made there would
    // not count as in-board links.
    world.insert_resource(core::BoardLinkContext{"https://kavelo.local", "b1"});
  }
  // The target travels as the decimal form of its whole bit pattern, not as a bare index.
  static std::string link_to(core::Entity target) {
    return "https://kavelo.local/board/b1?entity_id=" + std::to_string(target.to_bits());
  }
  // Entries are looked up by the linking element, not by its target. A world without an index
  // counts as not indexed, so callers need no separate null check.
  bool indexed(core::Entity source) const {
    const auto* index = world.resource<core::EntityLinkIndex>();
    return index != nullptr && index->links.contains(source);
  }

  LinkPlugin plugin;
};

TEST_F(LinkCodec, ReadsAndWritesTheTable) {
  // The written text differs from the given one wherever the codec normalises: a missing url is
  // saved as an empty string, while an absent favicon address is left out altogether.
  struct Case {
    const char* name;
    const char* given;
    const char* written;
  };
  const Case cases[] = {
      {"nothing but the type", R"({"type":"link"})", R"({"type":"link","url":""})"},
      {"both members", R"({"type":"link","url":"https://a.b/c","faviconUrl":"https://api/link/favicon?url=x"})",
       R"({"type":"link","url":"https://a.b/c","faviconUrl":"https://api/link/favicon?url=x"})"},
      {"an empty favicon address is none", R"({"type":"link","url":"u","faviconUrl":""})",
       R"({"type":"link","url":"u"})"},
      {"members of the wrong type take their defaults", R"({"type":"link","url":5,"faviconUrl":["x"]})",
       R"({"type":"link","url":""})"},
      {"the link's own lock is neither read nor written", R"({"type":"link","url":"u","locked":true})",
       R"({"type":"link","url":"u"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const core::Entity entity = create(c.given);
    // Compared as parsed JSON, so the order of the members does not matter.
    EXPECT_EQ(saved(entity), json::parse(c.written));
    EXPECT_TRUE(link_marked(entity));
  }
}

TEST_F(LinkCodec, ASecondCreateReplacesTheWholeLink) {
  const core::Entity entity = create(R"({"type":"link","url":"https://a","faviconUrl":"https://f"})");
  ASSERT_TRUE(codec().create(world, entity, json::parse(R"({"type":"link","url":"https://b"})")));
  EXPECT_EQ(saved(entity), json::parse(R"({"type":"link","url":"https://b"})"));
}

TEST_F(LinkCodec, ADespawnedEntityIsAnInsertFailureAndTheWorldStaysAsItWas) {
  const core::Entity entity = world.spawn();
  ASSERT_TRUE(world.despawn(entity));
  // Counted after the despawn, so the comparison at the end sees only what the failed create did.
  const auto counted = world.world.query<const core::EntityLink>().count();
  const auto created = codec().create(world, entity, json::parse(R"({"type":"link","url":"https://a"})"));
  ASSERT_FALSE(created);
  EXPECT_TRUE(created.error().text.starts_with("Failed to insert EntityLink: ")) << created.error().text;
  // Being longer than the prefix proves that a reason follows it, without tying the test to its
  // wording.
  EXPECT_GT(created.error().text.size(), std::string("Failed to insert EntityLink: ").size());
  EXPECT_EQ(world.world.query<const core::EntityLink>().count(), counted);
}

TEST_F(LinkCodec, RemoveAndUpdateKeepTheInBoardIndexInStep) {
  open_board();
  const core::Entity target = world.spawn();
  const core::Entity source = create(json{{"type", "link"}, {"url", link_to(target)}});
  EXPECT_TRUE(indexed(source));

  // Replacing goes both ways: a URL that leaves the board must drop the entry, and one that
  // returns must add it again.
  ASSERT_TRUE(codec().replace(world, source, json{{"type", "link"}, {"url", "https://elsewhere"}}));
  EXPECT_FALSE(indexed(source));
  ASSERT_TRUE(codec().replace(world, source, json{{"type", "link"}, {"url", link_to(target)}}));
  EXPECT_TRUE(indexed(source));

  // The create and the replaces may already have marked the element. Clearing here means the mark
  // found below was set by remove.
  world.changes.clear();
  ASSERT_TRUE(codec().remove(world, source));
  EXPECT_FALSE(world.world.has<core::EntityLink>(source));
  EXPECT_FALSE(indexed(source));
  EXPECT_TRUE(link_marked(source));
  // Removing what is not there still succeeds.
  EXPECT_TRUE(codec().remove(world, source));
}

TEST_F(LinkCodec, APasteOffsetLeavesTheLinkJsonAlone) {
  json component = {{"type", "link"}, {"url", "u"}, {"x", 1}, {"position", {1, 2}}};
  // A copy is needed because offset_position works on the JSON in place. The "x" and "position"
  // members are bait that a general offset would have moved.
  const json before = component;
  codec().offset_position(component, 10, 20);
  EXPECT_EQ(component, before);
}

TEST_F(LinkCodec, ThePluginReportsAndChangesTheUrlOfLinkedElementsOnly) {
  const core::Entity linked = create(R"({"type":"link","url":"https://a","faviconUrl":"https://f"})");
  const core::Entity plain = world.spawn();
  // The favicon address is not among the reported properties, only the url.
  EXPECT_EQ(plugin.properties(world, linked), json::parse(R"({"link":{"url":"https://a"}})"));
  EXPECT_EQ(plugin.properties(world, plain), std::nullopt);
  EXPECT_EQ(plugin.type_tags(world, linked), std::vector<std::string>{"link"});
  EXPECT_TRUE(plugin.type_tags(world, plain).empty());
  // Tagging an element as linked does not make the plug-in its owner.
  EXPECT_FALSE(plugin.owns(world, linked));

  world.changes.clear();
  const core::Entity both[] = {linked, plain};
  // Changes the url alone: the stored favicon address survives, unlike with a second create. The
  // mark goes to both elements passed in, even the one that gets no component.
  plugin.apply_property(world, both, json{{"url", "https://b"}});
  EXPECT_EQ(saved(linked), json::parse(R"({"type":"link","url":"https://b","faviconUrl":"https://f"})"));
  EXPECT_FALSE(world.world.has<core::EntityLink>(plain)) << "a web URL applied to an element without a link adds none";
  EXPECT_TRUE(link_marked(linked));
  EXPECT_TRUE(link_marked(plain));

  world.changes.clear();
  // Two ways to have no string url: one of the wrong type and none at all. Both must leave the
  // link and the change set untouched.
  plugin.apply_property(world, both, json{{"url", 7}});
  plugin.apply_property(world, both, json{{"color", "#fff"}});
  EXPECT_EQ(saved(linked)["url"], "https://b");
  EXPECT_FALSE(link_marked(linked)) << "a value without a string url is ignored";
}

TEST_F(LinkCodec, AnEditOfTheUrlInPlaceResolvesTheTargetAgain) {
  open_board();
  const core::Entity target = world.spawn();
  const core::Entity source = create(R"({"type":"link","url":"https://elsewhere"})");
  EXPECT_FALSE(indexed(source));
  const core::Entity sources[] = {source};
  // This path edits the existing component instead of inserting a new one, so the index has to be
  // brought up to date here as well.
  plugin.apply_property(world, sources, json{{"url", link_to(target)}});
  EXPECT_TRUE(indexed(source));
  // Without this, the mark from apply_property would hide whether after_command sets one itself.
  world.changes.clear();
  codec().after_command(world, source);
  EXPECT_TRUE(link_marked(source));
}

}  // namespace
}  // namespace quillmere::plugins::link
