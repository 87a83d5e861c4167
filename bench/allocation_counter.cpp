// The benchmark program's operator new, which counts the allocations of the
// thread that asked for it.
// The counting operator new below pairs malloc with free; GCC 12 takes the
// inlined library deletes for mismatched.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tCountAllocations = false;
thread_local int64_t tAllocations = 0;

}  // namespace

void* operator new(std::size_t size)
{
    if (tCountAllocations) ++tAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kbench {

void BeginCountingAllocations()
{
    tAllocations = 0;
    tCountAllocations = true;
}

int64_t EndCountingAllocations()
{
    tCountAllocations = false;
    return tAllocations;
}

}  // namespace kbench
