#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

// Small component types for the world tests: a plain value, a value that owns storage and counts how many
// owned values are alive (to see each released exactly once), a marker, and a type without a declared path.
namespace world_test {

struct Position {
  static constexpr std::string_view type_path = "world_test::Position";
  float x = 0;
  float y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Label {
  static constexpr std::string_view type_path = "world_test::Label";
  static inline int alive = 0;

  explicit Label(std::string text) : text(std::make_unique<std::string>(std::move(text))) { ++alive; }
  Label(Label&& other) noexcept : text(std::move(other.text)) {}
  Label& operator=(Label&& other) noexcept {
    if (this != &other) {
      release();
      text = std::move(other.text);
    }
    return *this;
  }
  ~Label() { release(); }

  std::unique_ptr<std::string> text;

 private:
  void release() {
    if (text) --alive;
    text.reset();
  }
};

struct Marker {
  static constexpr std::string_view type_path = "world_test::Marker";
};

struct Velocity {
  float dx = 0;
  float dy = 0;
};

}  // namespace world_test
