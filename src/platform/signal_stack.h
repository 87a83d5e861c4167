// An alternate signal stack for the calling thread, so that a fault handler
// still runs when the thread's own stack is what overflowed. Each thread that
// calls it gets one stack, released when the thread ends.
#pragma once

void EnsureSignalStack();
