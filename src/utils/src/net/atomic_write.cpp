#include "quillmere/utils/net/atomic_write.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include <fmt/format.h>

namespace quillmere::utils {
namespace {

std::uint64_t unique_token() {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return generator() ^ (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL);
}

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  return target.parent_path() / fmt::format("{}.{:016x}.tmp", target.stem().string(), unique_token());
}

// Opens a temporary sibling that did not exist before ("x": exclusive creation), retrying on the
// unlikely clash of two tokens.
std::FILE* create_temporary(const std::filesystem::path& target, std::filesystem::path& created) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    created = temporary_sibling(target);
    if (std::FILE* file = std::fopen(created.c_str(), "wbx")) return file;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

bool write_all(std::FILE* file, std::span<const std::uint8_t> bytes) {
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace

void write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const auto parent = target.parent_path();
  if (parent.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return;

  std::filesystem::path temporary;
  std::FILE* file = create_temporary(target, temporary);
  if (file == nullptr) return;
  if (!write_all(file, bytes)) {
    std::filesystem::remove(temporary, error);
    return;
  }
  std::filesystem::rename(temporary, target, error);
  if (error) std::filesystem::remove(temporary, error);
}

}  // namespace quillmere::utils
