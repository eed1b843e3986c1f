#pragma once

#include <cstddef>

// Heap use of the benchmark process, counted by its own operator new and delete: bytes held now and the
// most held since the last reset.
namespace kavelo::bench {

std::size_t heap_bytes_now();
std::size_t heap_bytes_peak();
// Starts a new peak from what is held now.
void reset_heap_peak();

}  // namespace kavelo::bench
