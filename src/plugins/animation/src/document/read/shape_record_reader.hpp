#pragma once

// A shape record read from the body of its item, in the form the item was written in.

#include "document/read/record_reader.hpp"
#include "document/read/shape_items.hpp"

namespace quillmere::plugins::animation::lottie {

template <typename Record, std::size_t Count>
LottieRead<Record> read_shape_record(const Document& document, const ShapeItemBody& body,
                                     const RecordTable<Record, Count>& table) {
  if (body.by_key) return read_record_members(document, body.item, table);
  return read_record_values(document, body.item, body.values, table);
}

}  // namespace quillmere::plugins::animation::lottie
