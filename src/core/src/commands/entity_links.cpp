/*
 * Turns links whose URL leads into the current board into entity-to-entity links, kept in an index
 * readable from both ends. A URL is resolved against the origin and board id in the
 * BoardLinkContext resource, and its entity_id query value names the target. Syncing refreshes a
 * single entity's entry, while a rebuild replaces the context and the whole index. Resolution does
 * not look up whether the target exists in the world.
 */
#include "quillmere/core/commands/entity_links.hpp"

#include <charconv>
#include <utility>

#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

namespace {

// An unsigned 64-bit decimal: one or more digits after an optional "+", nothing else, no overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // from_chars accepts no plus sign, so one is stripped here: "+42" gives 42, while "+" and "++4"
  // give none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The value of the query's first piece that holds "=", when its key is exactly "entity_id".
std::optional<std::string_view> entity_id_value(std::string_view query) {
  // "a&entity_id=7" yields "7", but "x=1&entity_id=7" yields none, because the first piece with
  // "=" has another key.
  while (true) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (const auto eq = piece.find('='); eq != std::string_view::npos) {
      if (piece.substr(0, eq) != "entity_id") return std::nullopt;
      return piece.substr(eq + 1);
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace

void EntityLinkIndex::set_link(Entity source, Entity target) {
  // A source has at most one target; without this removal the old target's set would still list
  // it.
  remove_source(source);
  links.insert_or_assign(source, target);
  targets[target].insert(source);
}

void EntityLinkIndex::remove_source(Entity source) {
  const auto link = links.find(source);
  if (link == links.end()) return;
  const Entity target = link->second;
  links.erase(link);
  if (const auto sources = targets.find(target); sources != targets.end()) {
    sources->second.erase(source);
    if (sources->second.empty()) targets.erase(sources);
  }
}

std::vector<Entity> EntityLinkIndex::take_sources_of(Entity target) {
  std::vector<Entity> sources;
  const auto entry = targets.find(target);
  if (entry == targets.end()) return sources;
  sources.assign(entry->second.begin(), entry->second.end());
  targets.erase(entry);
  // Both maps must agree, so the forward entries go along with the target's set.
  for (const Entity source : sources) links.erase(source);
  return sources;
}

std::optional<Entity> resolve_board_link_target(const WorldContext& world, std::string_view url) {
  const auto* context = world.resource<BoardLinkContext>();
  // An empty origin would be a prefix of every URL, so an incomplete context resolves nothing.
  if (context == nullptr || context->current_origin.empty() || context->current_board_id.empty()) return std::nullopt;
  std::string_view rest;
  if (url.starts_with(context->current_origin)) {
    rest = url.substr(context->current_origin.size());
  } else if (url.starts_with('/')) {
    rest = url;
  } else {
    return std::nullopt;
  }
  // On board b1, "/board/b1?entity_id=42" splits into path "/board/b1" and query "entity_id=42",
  // giving bits 42. The path must match exactly, so "/board/b1/" is refused.
  const auto question = rest.find('?');
  const std::string_view path = rest.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? std::string_view{} : rest.substr(question + 1);
  constexpr std::string_view board_prefix = "/board/";
  if (!path.starts_with(board_prefix) || path.substr(board_prefix.size()) != context->current_board_id) {
    return std::nullopt;
  }
  const auto value = entity_id_value(query);
  if (!value) return std::nullopt;
  return entity_from_bits_opt(parse_unsigned(*value));
}

void sync_entity_link(WorldContext& world, Entity entity) {
  std::optional<Entity> target;
  if (const auto link = world.get<EntityLink>(entity)) target = resolve_board_link_target(world, link->url);
  if (!world.has_resource<EntityLinkIndex>()) world.insert_resource(EntityLinkIndex{});
  auto& index = *world.resource_mut<EntityLinkIndex>();
  // The old entry goes even when no target was resolved, so a removed or outward link leaves
  // nothing behind.
  index.remove_source(entity);
  if (target) index.set_link(entity, *target);
}

void rebuild_entity_link_index(WorldContext& world, BoardLinkContext context) {
  // The context must be stored first, because resolving the URLs below reads it from the world.
  world.insert_resource(std::move(context));
  std::vector<std::pair<Entity, std::string>> urls;
  world.query<const EntityLink>().for_each([&](Entity entity, const EntityLink& link) { urls.emplace_back(entity, link.url); });
  EntityLinkIndex index;
  for (const auto& [entity, url] : urls) {
    if (const auto target = resolve_board_link_target(world, url)) index.set_link(entity, *target);
  }
  // The index is built from empty and then swapped in, so entries of links that no longer exist
  // disappear.
  world.insert_resource(std::move(index));
}

}  // namespace quillmere::core
