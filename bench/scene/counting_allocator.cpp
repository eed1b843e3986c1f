/*
 * Replaces the program's global operator new and delete with versions on top of malloc that track
 * the bytes held and their highest value. Allocation adds the block's usable size to one counter
 * and raises the peak if needed; release subtracts that size again before freeing. A measurement
 * resets the peak, notes the current bytes, runs its work and reads the peak. Direct calls to
 * malloc are not counted.
 */
#include "counting_allocator.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace kavelo::bench {
namespace {

// Constant-initialised, so allocations made during static initialisation are already counted.
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

void note_allocated(void* pointer) {
  // fetch_add returns the old total, so the size is added again to get the total including this
  // block.
  const std::size_t now = held.fetch_add(malloc_usable_size(pointer), std::memory_order_relaxed) +
                          malloc_usable_size(pointer);
  std::size_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads `seen`, so the loop ends once the peak is stored or another thread
  // has posted one at least as high.
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void* allocate(std::size_t size) {
  // malloc(0) may return null, which would look like a failure here.
  void* pointer = std::malloc(size == 0 ? 1 : size);
  if (pointer == nullptr) throw std::bad_alloc();
  note_allocated(pointer);
  return pointer;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  // Rounds up to a multiple of the alignment: 100 bytes at 64 become 128.
  const std::size_t rounded = (size + align - 1) / align * align;
  void* pointer = std::aligned_alloc(align, rounded == 0 ? align : rounded);
  if (pointer == nullptr) throw std::bad_alloc();
  note_allocated(pointer);
  return pointer;
}

void release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  // The size must be read before free, while the block is still valid.
  held.fetch_sub(malloc_usable_size(pointer), std::memory_order_relaxed);
  std::free(pointer);
}

}  // namespace

std::size_t heap_bytes_now() { return held.load(std::memory_order_relaxed); }
std::size_t heap_bytes_peak() { return peak.load(std::memory_order_relaxed); }
// Starts from the bytes held now, not zero, because live blocks still count.
void reset_heap_peak() { peak.store(held.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace kavelo::bench

using kavelo::bench::allocate;
using kavelo::bench::allocate_aligned;
using kavelo::bench::release;

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The exception must be caught here, as leaving a noexcept function would terminate the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
// The size passed in is ignored, since release asks the allocator for it.
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
