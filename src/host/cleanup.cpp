// The signal clean-up table. The handler only calls async-signal-safe
// functions (unlinkat, ftruncate, _exit); a slot is filled or emptied with
// the signals blocked, so the handler never sees half of one.
#include "host/cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "base/fatal.h"

namespace tarlo {
namespace {

enum SlotKind : int { kFree = 0, kRemove = 1, kTruncate = 2 };

struct Slot {
    volatile sig_atomic_t kind = kFree;
    int directory = AT_FDCWD;
    int fd = -1;
    off_t length = 0;
    char name[4096] = {};
};

constexpr int kSlots = 8;
Slot slots[kSlots];
bool handlers_installed = false;

const int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void UndoAndExit(int) {
    for (Slot& slot : slots) {
        if (slot.kind == kRemove) {
            (void)::unlinkat(slot.directory, slot.name, 0);
        } else if (slot.kind == kTruncate) {
            (void)::ftruncate(slot.fd, slot.length);
        }
    }
    ::_exit(255);
}

void InstallHandlers() {
    if (handlers_installed) return;
    handlers_installed = true;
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
    SignalsBlocked blocked;
    InstallHandlers();
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = slots[i];
        if (slot.kind != kFree) continue;
        slot.directory = directory;
        slot.fd = fd;
        slot.length = length;
        if (name != nullptr) {
            if (std::strlen(name) >= sizeof slot.name) Fatal("Clean-up name too long", "TakeSlot");
            std::strcpy(slot.name, name);
        }
        slot.kind = kind;
        return i;
    }
    Fatal("Too many clean-up steps", "TakeSlot");
}

void FreeSlot(int& slot) {
    if (slot < 0) return;
    SignalsBlocked blocked;
    slots[slot].kind = kFree;
    slot = -1;
}

}  // namespace

SignalsBlocked::SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kHandledSignals) sigaddset(&set, signal);
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsBlocked::~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

RemoveOnSignal::RemoveOnSignal(int directory, const std::string& name)
    : slot_(TakeSlot(kRemove, directory, name.c_str(), -1, 0)) {}
RemoveOnSignal::~RemoveOnSignal() { FreeSlot(slot_); }
void RemoveOnSignal::Release() { FreeSlot(slot_); }

TruncateOnSignal::TruncateOnSignal(int fd, off_t length) : slot_(TakeSlot(kTruncate, AT_FDCWD, nullptr, fd, length)) {}
TruncateOnSignal::~TruncateOnSignal() { FreeSlot(slot_); }
void TruncateOnSignal::Release() { FreeSlot(slot_); }

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace tarlo
