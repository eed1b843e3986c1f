#include "support/allocation_meter.hpp"

#include <cstdlib>

namespace {

// Per thread, so a pool's or a logger's work elsewhere never counts toward the measured step. Plain
// thread-locals of the executable: reading them allocates nothing.
thread_local bool metering = false;
thread_local std::size_t total = 0;
thread_local std::size_t largest = 0;
thread_local std::size_t count = 0;

void note(std::size_t size) {
  if (!metering) return;
  total += size;
  if (size > largest) largest = size;
  ++count;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define KAVELO_METER_WITH_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVELO_METER_WITH_HOOKS 1
#endif
#endif

#if defined(KAVELO_METER_WITH_HOOKS)
// AddressSanitizer owns malloc; it reports each allocation to these hooks instead.
extern "C" {
void __sanitizer_malloc_hook(const volatile void*, std::size_t size) { note(size); }
void __sanitizer_free_hook(const volatile void*) {}
}
#else
// glibc's own allocator under its internal names; these definitions take the place of the public ones for
// the whole process, shared libraries included.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size) {
  note(size);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  note(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* memory, std::size_t size) {
  note(size);
  return __libc_realloc(memory, size);
}
}
#endif

namespace kavelo::test {

AllocationMeter::AllocationMeter() {
  total = 0;
  largest = 0;
  count = 0;
  metering = true;
}
AllocationMeter::~AllocationMeter() { metering = false; }
std::size_t AllocationMeter::total_bytes() const { return total; }
std::size_t AllocationMeter::largest_bytes() const { return largest; }
std::size_t AllocationMeter::requests() const { return count; }

}  // namespace kavelo::test
