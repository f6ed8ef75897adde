// Fault translation with POSIX signals: the handler runs on an alternate
// stack (so a stack overflow can be caught at all) and jumps back to Guard.
#include "platform/system/fault.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform::fault {
namespace {

// Runs a caller's function so that a processor fault in it comes back as a failed call with a
// filled-in record. Guard installs the signal actions, marks a return point and arms the
// translation; Handler classifies the fault, stores it in Caught, calls the hook and jumps to that
// point, where Guard puts the old actions back and copies the record out. The two share file-wide
// variables, so one guarded run can be in progress at a time.
constexpr int Signals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL };
constexpr std::size_t AltStackSize = 256 * 1024;

alignas(16) char AltStack[AltStackSize];
sigjmp_buf JumpBack;
volatile sig_atomic_t Armed = 0;
pthread_t GuardedThread;
Fault Caught;
FaultHook Hook = nullptr;
std::uintptr_t StackLow = 0, StackHigh = 0;
struct sigaction Previous[sizeof Signals / sizeof Signals[0]];

void FindStackBounds()
{
    pthread_attr_t attr;
    // On failure the bounds keep their earlier values, zero at first, and a zero StackLow turns
    // off the stack-overflow test in Handler.
    if (::pthread_getattr_np(::pthread_self(), &attr) != 0) {
        return;
    }
    void *addr = nullptr;
    std::size_t size = 0;
    if (::pthread_attr_getstack(&attr, &addr, &size) == 0) {
        StackLow = reinterpret_cast<std::uintptr_t>(addr);
        StackHigh = StackLow + size;
    }
    ::pthread_attr_destroy(&attr);
}

void Handler(int sig, siginfo_t *info, void *uctx)
{
    if (!Armed || !::pthread_equal(::pthread_self(), GuardedThread)) {
        // Not ours to translate: let the default action happen on return.
        ::signal(sig, SIG_DFL);
        return;
    }
    // Disarmed before the rest runs: with SA_NODEFER a second fault, say in the hook, enters here
    // again and takes the default branch above.
    Armed = 0;
    Fault f;
    auto *uc = static_cast<ucontext_t *>(uctx);
#if defined(__x86_64__)
    f.instruction = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    f.stackPointer = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
    // Bit 1 of the x86 page-fault error code marks a write: code 6 gives true, code 4 false.
    f.write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
    (void)uc;
#endif
    f.data = reinterpret_cast<std::uintptr_t>(info->si_addr);
    f.stackTop = StackHigh;
    f.code = static_cast<std::uint32_t>(sig);
    switch (sig) {
    case SIGSEGV: {
        // A fault just below the stack's lowest page is the stack running out.
        bool nearStackEnd
            = StackLow && f.data + (1u << 20) >= StackLow && f.data < StackLow + (64u << 10);
        // With StackLow at 0x10000000, addresses from 0x0FF00000 to 0x1000FFFF count as overflow.
        f.kind = nearStackEnd ? Kind::StackOverflow : Kind::AccessViolation;
        break;
    }
    case SIGFPE:
        f.kind = info->si_code == FPE_INTDIV ? Kind::IntDivideByZero
            : info->si_code == FPE_FLTDIV    ? Kind::FloatDivideByZero
                                             : Kind::Unknown;
        break;
    default:
        f.kind = Kind::Unknown;
        break;
    }
    Caught = f;
    if (Hook) {
        Hook(f);
    }
    siglongjmp(JumpBack, 1);
}

} // namespace

bool ReadWord(std::uint64_t address, std::uint64_t &word)
{
    iovec local { &word, sizeof word };
    iovec remote { reinterpret_cast<void *>(address), sizeof word };
    // The kernel does the copying, so an unmapped address yields an error or a short count instead
    // of a signal.
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0)
        == static_cast<ssize_t>(sizeof word);
}

bool Guard(int (*body)(void *), void *context, int &result, Fault &fault, FaultHook hook)
{
    GuardedThread = ::pthread_self();
    Hook = hook;
    FindStackBounds();

    stack_t ss {};
    ss.ss_sp = AltStack;
    ss.ss_size = AltStackSize;
    ::sigaltstack(&ss, nullptr);

    struct sigaction sa { };
    sa.sa_sigaction = Handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < sizeof Signals / sizeof Signals[0]; i++) {
        ::sigaction(Signals[i], &sa, &Previous[i]);
    }

    auto restore = [] {
        Armed = 0;
        for (std::size_t i = 0; i < sizeof Signals / sizeof Signals[0]; i++) {
            ::sigaction(Signals[i], &Previous[i], nullptr);
        }
    };

    // Returns 0 when first called and 1 when Handler jumps here; result is then left unassigned.
    if (sigsetjmp(JumpBack, 1) != 0) {
        restore();
        fault = Caught;
        return false;
    }
    Armed = 1;
    try {
        result = body(context);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return true;
}

} // namespace platform::fault
