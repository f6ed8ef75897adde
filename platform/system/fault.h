// Processor faults on the main thread, caught and handed back to the caller
// as plain records instead of ending the process.
#pragma once

#include <cstdint>

namespace platform::fault {

enum class Kind { AccessViolation, FloatDivideByZero, IntDivideByZero, StackOverflow, Unknown };

struct Fault {
    Kind kind = Kind::Unknown;
    std::uint32_t code = 0;        // the signal number, for Unknown
    std::uint64_t instruction = 0; // address of the faulting instruction
    std::uint64_t data = 0;        // address that could not be accessed
    bool write = false;            // the access was a write
    std::uint64_t stackPointer = 0;
    std::uint64_t stackTop = 0; // highest address of the faulting thread's stack
};

// Called from the signal handler, on a stack of its own, before the jump
// back; it may log but must not return into the faulting code.
using FaultHook = void (*)(const Fault &);

// Runs body(context) with fault translation installed for the calling thread
// (which must be the main thread). Returns true with body's result when it
// returns normally. When a fault hits that thread meanwhile, calls hook and
// returns false with the fault; the body's frames are abandoned without
// unwinding. Faults on other threads keep their default action. C++
// exceptions pass through untouched.
bool Guard(int (*body)(void *), void *context, int &result, Fault &fault, FaultHook hook);

// Reads one machine word of this process without faulting; false when the
// address is not readable (a stack dump after a stack overflow starts in
// unmapped memory).
bool ReadWord(std::uint64_t address, std::uint64_t &word);

} // namespace platform::fault
