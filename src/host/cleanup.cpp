// The signal clean-up table, the one piece of writable state the core keeps
// for the whole process: a signal handler can reach nothing else. The
// handler only calls async-signal-safe functions (unlinkat, ftruncate,
// _exit); a slot is filled or emptied with the signals blocked, and claimed
// by one thread at a time through its atomic kind, so the handler never sees
// half of one.
#include "host/cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "base/fatal.h"

namespace tarlo {
namespace {

enum SlotKind : int { kFree = 0, kRemove = 1, kTruncate = 2, kFilling = 3 };

// Lock-free, so that the handler may read it.
static_assert(std::atomic<int>::is_always_lock_free);

struct Slot {
    std::atomic<int> kind{kFree};
    int directory = AT_FDCWD;
    int fd = -1;
    off_t length = 0;
    char name[4096] = {};
};

constexpr int kSlots = 8;
Slot slots[kSlots];
std::once_flag handlers_installed;

const int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void UndoAndExit(int) {
    for (Slot& slot : slots) {
        const int kind = slot.kind.load(std::memory_order_acquire);
        if (kind == kRemove) {
            (void)::unlinkat(slot.directory, slot.name, 0);
        } else if (kind == kTruncate) {
            (void)::ftruncate(slot.fd, slot.length);
        }
    }
    ::_exit(255);
}

void InstallHandlers() {
    struct sigaction action {};
    action.sa_handler = UndoAndExit;
    sigemptyset(&action.sa_mask);
    for (int signal : kHandledSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : kHandledSignals) {
        struct sigaction previous {};
        // A signal the caller's shell ignores (nohup, background jobs) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int TakeSlot(SlotKind kind, int directory, const char* name, int fd, off_t length) {
    SignalsHeld held;
    std::call_once(handlers_installed, InstallHandlers);
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = slots[i];
        int free = kFree;
        if (!slot.kind.compare_exchange_strong(free, kFilling, std::memory_order_acquire)) continue;
        slot.directory = directory;
        slot.fd = fd;
        slot.length = length;
        if (name != nullptr) {
            if (std::strlen(name) >= sizeof slot.name) {
                slot.kind.store(kFree, std::memory_order_release);
                Fatal("Clean-up name too long", "TakeSlot");
            }
            std::strcpy(slot.name, name);
        }
        slot.kind.store(kind, std::memory_order_release);
        return i;
    }
    Fatal("Too many clean-up steps", "TakeSlot");
}

void FreeSlot(int& slot) {
    if (slot < 0) return;
    SignalsHeld held;
    slots[slot].kind.store(kFree, std::memory_order_release);
    slot = -1;
}

}  // namespace

SignalsHeld::SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kHandledSignals) sigaddset(&set, signal);
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

RemoveOnSignal::RemoveOnSignal(int directory, const std::string& name)
    : slot_(TakeSlot(kRemove, directory, name.c_str(), -1, 0)) {}
RemoveOnSignal::~RemoveOnSignal() { FreeSlot(slot_); }
void RemoveOnSignal::Release() { FreeSlot(slot_); }

TruncateOnSignal::TruncateOnSignal(int fd, off_t length) : slot_(TakeSlot(kTruncate, AT_FDCWD, nullptr, fd, length)) {}
TruncateOnSignal::~TruncateOnSignal() { FreeSlot(slot_); }
void TruncateOnSignal::Release() { FreeSlot(slot_); }

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace tarlo
