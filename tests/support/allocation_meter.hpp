#pragma once

#include <cstddef>

// Counts the heap memory the calling thread asks for while a meter is alive: every malloc, calloc and
// realloc, so C libraries' allocations count as well as operator new's. Linked into a test binary through
// `kavelo_allocation_meter`, which replaces the C allocator's entry points (or, under AddressSanitizer, uses
// its allocation hooks).
namespace kavelo::test {

class AllocationMeter {
 public:
  AllocationMeter();
  ~AllocationMeter();
  AllocationMeter(const AllocationMeter&) = delete;
  AllocationMeter& operator=(const AllocationMeter&) = delete;

  // The bytes of every request since the meter started, and of the largest one.
  std::size_t total_bytes() const;
  std::size_t largest_bytes() const;
  std::size_t requests() const;
};

}  // namespace kavelo::test
