#pragma once

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/entity_store.hpp"

namespace quillmere::plugins::table {

// A shared borrow of one component column for a whole pass over a table's cells, so that each cell costs a
// lookup in the column instead of a borrow taken and released per read. find() is only for entities known
// to be alive (a stale identifier's index may hold another entity).
template <typename T>
class ColumnReader {
 public:
  explicit ColumnReader(const core::EntityStore& store) : column_(store.storage<T>()) {
    if (column_ != nullptr) column_->borrow().acquire_shared(column_->type().name());
  }
  ~ColumnReader() {
    if (column_ != nullptr) column_->borrow().release_shared();
  }
  ColumnReader(const ColumnReader&) = delete;
  ColumnReader& operator=(const ColumnReader&) = delete;

  const T* find(core::Entity live) const { return column_ == nullptr ? nullptr : column_->find(live.index); }

 private:
  const core::ComponentStorage<T>* column_;
};

}  // namespace quillmere::plugins::table
