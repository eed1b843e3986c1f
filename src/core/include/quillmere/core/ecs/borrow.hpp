#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

namespace quillmere::core {

// Stops the program: a borrow of a component storage conflicted with one already held. `suffix` is
// " already borrowed uniquely" (a shared read refused) or " already borrowed" (an exclusive one refused).
[[noreturn]] void borrow_conflict(std::string_view type_name, std::string_view suffix);

// The borrow state of one component storage. Reads may be taken through a shared world, so the rules that
// keep references apart are checked at run time: any number of shared borrows, or one exclusive borrow.
// A conflict is a programming error (a guard held too long) and stops the program.
class BorrowFlag {
 public:
  void acquire_shared(std::string_view type_name) {
    if (state_ < 0) borrow_conflict(type_name, " already borrowed uniquely");
    ++state_;
  }
  void acquire_exclusive(std::string_view type_name) {
    if (state_ != 0) borrow_conflict(type_name, " already borrowed");
    state_ = -1;
  }
  void release_shared() { --state_; }
  void release_exclusive() { state_ = 0; }

  // Structural changes move values inside the storage, so they need the storage unborrowed.
  void require_unborrowed(std::string_view type_name) const {
    if (state_ != 0) borrow_conflict(type_name, " already borrowed");
  }

  bool is_shared() const { return state_ > 0; }
  bool is_exclusive() const { return state_ < 0; }
  bool is_free() const { return state_ == 0; }

 private:
  std::int32_t state_ = 0;  // > 0: that many shared borrows; -1: one exclusive borrow
};

// A shared read guard on one component value, or none (an empty guard). While it holds a value it holds a
// shared borrow on the value's storage; the borrow ends when the guard is released or destroyed.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(const T* value, BorrowFlag* flag) : value_(value), flag_(flag) {}
  Ref(Ref&& other) noexcept : value_(std::exchange(other.value_, nullptr)), flag_(std::exchange(other.flag_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, nullptr);
      flag_ = std::exchange(other.flag_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_; }
  const T* get() const { return value_; }

  // Ends the borrow; the guard is empty afterwards.
  void reset() {
    if (flag_ != nullptr) flag_->release_shared();
    value_ = nullptr;
    flag_ = nullptr;
  }

 private:
  const T* value_ = nullptr;
  BorrowFlag* flag_ = nullptr;
};

// An exclusive read guard on one component value, or none. The holder may change the value in place; doing
// so records nothing anywhere, so the holder marks the change in the change tracker itself.
template <typename T>
class RefMut {
 public:
  RefMut() = default;
  RefMut(T* value, BorrowFlag* flag) : value_(value), flag_(flag) {}
  RefMut(RefMut&& other) noexcept
      : value_(std::exchange(other.value_, nullptr)), flag_(std::exchange(other.flag_, nullptr)) {}
  RefMut& operator=(RefMut&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, nullptr);
      flag_ = std::exchange(other.flag_, nullptr);
    }
    return *this;
  }
  RefMut(const RefMut&) = delete;
  RefMut& operator=(const RefMut&) = delete;
  ~RefMut() { reset(); }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }
  T* get() const { return value_; }

  void reset() {
    if (flag_ != nullptr) flag_->release_exclusive();
    value_ = nullptr;
    flag_ = nullptr;
  }

 private:
  T* value_ = nullptr;
  BorrowFlag* flag_ = nullptr;
};

}  // namespace quillmere::core
