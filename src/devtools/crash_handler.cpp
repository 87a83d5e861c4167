/*
 * Turns a fatal fault into one line on standard error, a report file with a symbolised backtrace
 * and an exit status, then lets the earlier signal action decide how the process ends.
 * InstallCrashHandler does everything that may allocate or load a library first, and leaves the
 * results in static storage. CrashSignalHandler reads that storage and formats into Line buffers
 * on its own stack. WriteReport and AddSymbol walk the frames and name those that lie inside the
 * executable. Whatever the handler reads must be ready before sigaction registers it, so
 * registration is the last step of the install.
 */
#include "devtools/crash_handler.h"

#include "devtools/console_channel.h"
#include "platform/signal_stack.h"

#include <tbb/task_scheduler_observer.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kMaxFrames = 40;
constexpr uint32_t kAccessViolation = 0xC0000005u;
constexpr uint32_t kIntegerDivideByZero = 0xC0000094u;
constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE};

// --- State the handler reads: filled at install, never allocated in the handler.
char sReportPath[4096] = "logs/kestrune-crash.log";
// Indexed like kHandledSignals, so SignalSlot's result picks the saved action of a signal.
struct sigaction sPrevious[3];
bool sInstalled = false;
std::atomic<int> sOwner{0};  // the thread id of the fault being reported, 0 when none

// The pointers lead into the file mapping that LoadExecutableSymbols keeps for the life of the
// process. A null symbols pointer switches name lookup off, and reports then hold bare addresses.
struct ExecutableSymbols {
    const Elf64_Sym* symbols = nullptr;
    size_t count = 0;
    const char* names = nullptr;
    size_t namesSize = 0;
    uintptr_t base = 0;  // load bias of the executable
    uintptr_t low = 0, high = 0;  // its loaded range
} sExe;

// --- Formatting into stack buffers.
struct Line {
    // Not null-terminated: used is the length. Text past 1023 bytes is dropped, so a long path
    // shortens the line and cannot overrun the buffer.
    char text[1024];
    size_t used = 0;
    void Add(const char* s) {
        while (*s && used < sizeof text - 1) text[used++] = *s++;
    }
    // Digits are collected lowest first, padded with zeros, then copied out backwards: 0x2c with
    // minDigits 4 collects c, 2, 0, 0 and adds "002c". The do loop gives zero one digit.
    void AddHex(uint64_t value, int minDigits) {
        char digits[16];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value && n < 16);
        while (n < minDigits && n < 16) digits[n++] = '0';
        while (n > 0 && used < sizeof text - 1) text[used++] = digits[--n];
    }
    void AddDecimal(uint64_t value) {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value && n < 20);
        while (n > 0 && used < sizeof text - 1) text[used++] = digits[--n];
    }
    // A short write continues from where it stopped and an interrupted one is repeated. Any other
    // failure drops the rest of the line, since the handler has nowhere to report it.
    void WriteTo(int fd) const {
        size_t done = 0;
        while (done < used) {
            const ssize_t n = write(fd, text + done, used - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
};

// "name + displacement" of an address inside the executable; false elsewhere.
bool AddSymbol(Line& line, uintptr_t address) {
    if (!sExe.symbols || address < sExe.low || address >= sExe.high) return false;
    // Symbol values in the file are relative to the load bias, so the bias comes off before
    // comparing. A function at 0x1000 of size 0x40 covers offset 0x1010 and prints as "name + 16".
    const uintptr_t offset = address - sExe.base;
    for (size_t i = 0; i < sExe.count; ++i) {
        const Elf64_Sym& s = sExe.symbols[i];
        if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || s.st_size == 0 || s.st_shndx == SHN_UNDEF) continue;
        if (offset < s.st_value || offset >= s.st_value + s.st_size) continue;
        // The string table was checked at load to end in a zero byte, so an offset below its size
        // is enough for Add to find an end.
        if (s.st_name >= sExe.namesSize) return false;
        line.Add(sExe.names + s.st_name);
        line.Add(" + ");
        line.AddDecimal(offset - s.st_value);
        return true;
    }
    return false;
}

void WriteReport(uint32_t code, uintptr_t pc) {
    const int fd = open(sReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    Line head;
    head.Add("Exception ");
    head.AddHex(code, 8);
    head.Add(" at 0x");
    head.AddHex(pc, 1);
    head.Add("\n");
    head.WriteTo(fd);
    // The 32 extra entries leave room for the handler's own frames, which come before the faulting
    // one, so they don't use up the 40 that are printed.
    void* frames[kMaxFrames + 32];
    const int count = backtrace(frames, kMaxFrames + 32);
    // The walk begins in this handler: start at the faulting frame when it is there.
    int first = 0;
    // If no frame equals the fault address, first stays 0 and the report starts with the handler's
    // own frames.
    for (int i = 0; i < count; ++i) {
        if (reinterpret_cast<uintptr_t>(frames[i]) == pc) {
            first = i;
            break;
        }
    }
    for (int i = first; i < count && i < first + kMaxFrames; ++i) {
        Line frame;
        const auto address = reinterpret_cast<uintptr_t>(frames[i]);
        if (!AddSymbol(frame, address)) frame.AddHex(address, 1);
        frame.Add("\n");
        frame.WriteTo(fd);
    }
    close(fd);
}

int SignalSlot(int signal) {
    for (int i = 0; i < 3; ++i)
        if (kHandledSignals[i] == signal) return i;
    return -1;
}

// Puts back the action that was there before and lets the signal reach it:
// a fault comes again when the handler returns; a sent signal is raised again.
void PassOn(int signal, const siginfo_t* info, bool restoreDefault) {
    const int slot = SignalSlot(signal);
    // The default action is the fallback for a signal without a saved slot as well as for an
    // explicit request.
    if (restoreDefault || slot < 0) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
    } else {
        sigaction(signal, &sPrevious[slot], nullptr);
    }
    // Codes of zero or below mark a signal sent by a process, which would not recur by itself. The
    // signal is blocked while the handler runs, so the raised one waits and reaches the restored
    // action on return.
    if (info->si_code <= 0) raise(signal);
}

void CrashSignalHandler(int signal, siginfo_t* info, void* context) {
    // The handler may return into the interrupted code, so every path that returns puts errno
    // back.
    const int savedErrno = errno;
    const bool handled = signal != SIGFPE || info->si_code == FPE_INTDIV;
    if (!handled) {
        // Another code (a float division by zero): not ours.
        PassOn(signal, info, false);
        errno = savedErrno;
        return;
    }
    const int self = static_cast<int>(syscall(SYS_gettid));
    int none = 0;
    // When the exchange fails it writes the current owner into none, which is what the next test
    // compares with this thread's id.
    if (!sOwner.compare_exchange_strong(none, self)) {
        if (none == self) {
            // A fault while reporting one: end at once.
            PassOn(signal, info, true);
            errno = savedErrno;
            return;
        }
        // Another thread reports its fault, and the process ends with it.
        for (;;) {
            timespec pause{1, 0};
            nanosleep(&pause, nullptr);
        }
    }
    const uint32_t code = signal == SIGFPE ? kIntegerDivideByZero : kAccessViolation;
    const auto* uc = static_cast<const ucontext_t*>(context);
    const auto pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);

    Line line;
    line.Add("[ERROR] Exception ");
    line.AddHex(code, 8);
    line.Add(" at 0x");
    line.AddHex(pc, 1);
    line.Add(". Crash report: ");
    line.Add(sReportPath);
    line.Add("\n");
    // The console line goes out before the report is attempted, so it appears even if the file
    // cannot be opened.
    line.WriteTo(STDERR_FILENO);
    WriteReport(code, pc);
    if (ConsoleChannel* channel = gConsoleChannel) channel->exitStatus.store(code);
    PassOn(signal, info, false);
    errno = savedErrno;
}

// --- Install-time work (allocation allowed).

int FindExecutable(dl_phdr_info* info, size_t, void*) {
    // The first object is the executable itself.
    sExe.base = info->dlpi_addr;
    // The range spans from the lowest to the highest loaded segment, gaps between them included.
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        low = std::min<uintptr_t>(low, info->dlpi_addr + ph.p_vaddr);
        high = std::max<uintptr_t>(high, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
    }
    sExe.low = low;
    sExe.high = high;
    // A non-zero result ends dl_iterate_phdr after this first object.
    return 1;
}

// Each early return leaves sExe.symbols null, so a missing or unusable table costs the names and
// not the report.
void LoadExecutableSymbols() {
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
        close(fd);
        return;
    }
    const auto size = static_cast<size_t>(info.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return;
    const auto* bytes = static_cast<const unsigned char*>(map);
    const auto* eh = static_cast<const Elf64_Ehdr*>(map);
    // The order of the tests matters: e_shoff is known to be below size before it is subtracted,
    // so the unsigned difference cannot wrap.
    const bool elf = std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64 &&
                     eh->e_shentsize == sizeof(Elf64_Shdr) && eh->e_shoff < size &&
                     eh->e_shnum <= (size - eh->e_shoff) / sizeof(Elf64_Shdr);
    if (!elf) {
        munmap(map, size);
        return;
    }
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + eh->e_shoff);
    const Elf64_Shdr* table = nullptr;
    for (int pass = 0; pass < 2 && !table; ++pass) {
        // The full symbol table is preferred. The dynamic one is tried only when the first pass
        // finds none, as in a stripped executable.
        const uint32_t wanted = pass == 0 ? SHT_SYMTAB : SHT_DYNSYM;
        for (size_t i = 0; i < eh->e_shnum; ++i)
            if (sections[i].sh_type == wanted) table = &sections[i];
    }
    if (!table || table->sh_link >= eh->e_shnum || table->sh_offset > size || table->sh_size > size - table->sh_offset) {
        munmap(map, size);
        return;
    }
    const Elf64_Shdr& strings = sections[table->sh_link];
    if (strings.sh_offset > size || strings.sh_size > size - strings.sh_offset || strings.sh_size == 0 ||
        bytes[strings.sh_offset + strings.sh_size - 1] != '\0') {
        munmap(map, size);
        return;
    }
    sExe.symbols = reinterpret_cast<const Elf64_Sym*>(bytes + table->sh_offset);
    sExe.count = table->sh_size / sizeof(Elf64_Sym);
    sExe.names = reinterpret_cast<const char*>(bytes + strings.sh_offset);
    sExe.namesSize = strings.sh_size;
    dl_iterate_phdr(FindExecutable, nullptr);
}

// The task scheduler's workers get their alternate stack when they join.
class SignalStackObserver : public tbb::task_scheduler_observer {
public:
    SignalStackObserver() { observe(true); }
    void on_scheduler_entry(bool) override { EnsureSignalStack(); }
};

} // namespace

void SetCrashReportPath(const std::string& path) {
    const size_t length = std::min(path.size(), sizeof sReportPath - 1);
    std::memcpy(sReportPath, path.data(), length);
    sReportPath[length] = '\0';
}

// The sanitizer's null check would stop the run before the fault.
__attribute__((no_sanitize("undefined"))) void CrashByNullStore() {
    // The pointer itself is volatile, so it is loaded at run time and the compiler cannot treat
    // the store as a known null write and drop it.
    static int* volatile target = nullptr;
    *target = 1;
}

void InstallCrashHandler() {
    // Unbuffered output means that text already printed is not lost in a buffer when a signal ends
    // the process.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Stands before the installed test, so a repeated call still ensures a stack for the thread
    // that makes it.
    EnsureSignalStack();
    if (sInstalled) return;
    sInstalled = true;
    SetCrashReportPath(gCrashLogPath);
    LoadExecutableSymbols();
    void* warm[4];
    backtrace(warm, 4);  // loads the unwinder now, not in the handler
    static SignalStackObserver observer;
    struct sigaction action {};
    action.sa_sigaction = CrashSignalHandler;
    // SA_ONSTACK runs the handler on the alternate stack, without which a stack overflow would
    // leave it no room to run.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kHandledSignals) sigaddset(&action.sa_mask, signal);
    for (int i = 0; i < 3; ++i) sigaction(kHandledSignals[i], &action, &sPrevious[i]);
}
