#include "model/member_order.hpp"

#include <cmath>
#include <string>
#include <variant>

#include <utf8proc.h>

#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::layout {
namespace {

using core::Entity;

// The UTF-8 bytes of a text's lower case, produced one code point at a time so that two texts are compared
// without building either lower-cased copy.
class LowerCaseBytes {
 public:
  explicit LowerCaseBytes(std::string_view text) : text_(text) {}

  // The next byte, or -1 at the end.
  int next() {
    if (pending_at_ < pending_.size()) return static_cast<unsigned char>(pending_[pending_at_++]);
    if (at_ >= text_.size()) return -1;
    const auto byte = static_cast<unsigned char>(text_[at_]);
    if (byte < 0x80) {
      ++at_;
      return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
    }
    const auto decoded = utils::decode_utf8_at(text_.substr(at_));
    if (!decoded) {
      ++at_;
      return byte;
    }
    at_ += decoded->length;
    pending_.clear();
    pending_at_ = 0;
    if (decoded->code == 0x130) {
      // The one unconditional lower-case mapping to two code points: a dotted capital I becomes "i" and a
      // combining dot above.
      pending_ = "i\xCC\x87";
    } else {
      utils::append_utf8(pending_, static_cast<std::uint32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(decoded->code))));
    }
    return static_cast<unsigned char>(pending_[pending_at_++]);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  // At most four bytes: kept in the string's own storage.
  std::string pending_;
  std::size_t pending_at_ = 0;
};

// The stored value of the entity's first entry under the key, without copying it.
const SortValue* sort_value_of(const core::LayoutSortMetadata* metadata, std::string_view key) {
  if (!metadata) return nullptr;
  for (const auto& entry : metadata->entries) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

// A NaN number is no value: with it equal to every number the comparison would not be transitive.
const SortValue* usable(const SortValue* value) {
  if (value && std::holds_alternative<double>(*value) && std::isnan(std::get<double>(*value))) return nullptr;
  return value;
}

std::weak_ordering compare_values(const SortValue* a, const SortValue* b) {
  if (!a && !b) return std::weak_ordering::equivalent;
  if (!a) return std::weak_ordering::greater;
  if (!b) return std::weak_ordering::less;
  if (a->index() != b->index()) return a->index() <=> b->index();
  if (const double* number = std::get_if<double>(a)) {
    const double other = std::get<double>(*b);
    return *number < other ? std::weak_ordering::less
                           : (other < *number ? std::weak_ordering::greater : std::weak_ordering::equivalent);
  }
  if (const std::string* text = std::get_if<std::string>(a)) return compare_lower_case(*text, std::get<std::string>(*b));
  return std::get<bool>(*a) <=> std::get<bool>(*b);
}

// Order ascending, then entity ascending: the tie-break of every ordering of members.
template <typename Member>
bool order_then_entity_less(const Member& a, const Member& b) {
  if (a.order != b.order) return a.order < b.order;
  return a.entity < b.entity;
}

std::weak_ordering primary_comparison(const LayoutMemberKey& a, const LayoutMemberKey& b, std::string_view key,
                                      const core::WorldContext& world) {
  if (key == added_to_layout_key) return a.order <=> b.order;
  const auto metadata_a = world.get<core::LayoutSortMetadata>(a.entity);
  const auto metadata_b = world.get<core::LayoutSortMetadata>(b.entity);
  return compare_values(usable(sort_value_of(metadata_a.get(), key)), usable(sort_value_of(metadata_b.get(), key)));
}

}  // namespace

std::strong_ordering compare_lower_case(std::string_view a, std::string_view b) {
  LowerCaseBytes left(a);
  LowerCaseBytes right(b);
  for (;;) {
    const int x = left.next();
    const int y = right.next();
    if (x != y) return x <=> y;
    if (x < 0) return std::strong_ordering::equal;
  }
}

bool compare_layout_members(const LayoutMemberKey& a, const LayoutMemberKey& b, const std::optional<LayoutSortSpec>& sort,
                            const core::WorldContext& world) {
  if (sort) {
    auto primary = primary_comparison(a, b, sort->key, world);
    if (sort->descending) primary = 0 <=> primary;
    if (primary != 0) return primary < 0;
  }
  return order_then_entity_less(a, b);
}

std::optional<SortValue> layout_sort_value(const core::WorldContext& world, Entity entity, std::string_view key) {
  const auto metadata = world.get<core::LayoutSortMetadata>(entity);
  const SortValue* value = sort_value_of(metadata.get(), key);
  if (!value) return std::nullopt;
  return *value;
}

bool member_order_less(const LayoutPluginMember& a, const LayoutPluginMember& b) { return order_then_entity_less(a, b); }

bool point_row_order_less(core::Vec2 a, core::Vec2 b) {
  if (a.y < b.y) return true;
  if (b.y < a.y) return false;
  return a.x < b.x;
}

}  // namespace quillmere::plugins::layout
