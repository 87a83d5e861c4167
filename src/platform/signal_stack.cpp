/*
 * Maps memory for the calling thread and registers it as its alternate signal stack; a
 * thread-local owner undoes both at thread exit.
 */
#include "platform/signal_stack.h"

#include <csignal>
#include <cstddef>
#include <sys/mman.h>

namespace {

constexpr size_t kSignalStackBytes = 256 * 1024;  // room for the crash report's frames and symbol scan

struct ThreadSignalStack {
    void* memory = nullptr;
    ~ThreadSignalStack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        // Disabled before the unmapping, so that no signal is delivered onto pages that are gone.
        sigaltstack(&off, nullptr);
        munmap(memory, kSignalStackBytes);
    }
};

thread_local ThreadSignalStack tStack;

} // namespace

void EnsureSignalStack() {
    if (tStack.memory) return;
    void* memory = mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kSignalStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kSignalStackBytes);
        return;
    }
    // Recorded only after registration succeeds, so after a failure a later call tries again.
    tStack.memory = memory;
}
