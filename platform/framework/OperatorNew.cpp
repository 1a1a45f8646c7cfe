// The program-wide allocation function: a request that cannot be met raises
// the framework's memory exception, as the programs' handlers expect of
// every failed allocation (including those inside standard containers).
// The framework's link options force this file into every program that
// links the framework.
#include "Exceptions.h"

#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = std::malloc(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw CMemoryException();
    handler();
  }
}

// Kept out of line: when a batched compile puts this file beside a caller,
// the compiler would otherwise inline the release into it and then warn that
// memory from operator new reaches free, which is exactly how this pair works.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }

[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }
