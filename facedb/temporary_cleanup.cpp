#include "facedb/temporary_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// A slot is Free, Filling while its name is copied in (the handler leaves it alone), or Listed.
enum SlotState : int { Free = 0, Filling = 1, Listed = 2 };

constexpr int SlotCount = 64;
constexpr std::size_t NameBytes = 4096;

struct Slot {
    std::atomic<int> State{Free};
    char Name[NameBytes];
};

Slot Slots[SlotCount];

constexpr int CaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> Installed{false};
std::atomic<void (*)(int)> Hook{nullptr};
// Deferring sections alive, and the signal that arrived during one (0: none).
std::atomic<int> Deferring{0};
std::atomic<int> Pending{0};

[[noreturn]] void Terminate(int signal) {
    if (void (*before)(int) = Hook.load()) before(signal);
    RemoveListedTemporaries();
    // End by the signal itself, so the parent sees what ended us.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void Handler(int signal) {
    if (Deferring.load() > 0) {
        int none = 0;
        Pending.compare_exchange_strong(none, signal);
        // The section may have ended between the two loads: then nobody else will act.
        if (Deferring.load() > 0) return;
        const int pending = Pending.exchange(0);
        if (pending == 0) return;
        Terminate(pending);
    }
    Terminate(signal);
}

}  // namespace

int ListTemporary(const std::string& path) {
    if (path.size() + 1 > NameBytes) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        int expected = Free;
        if (!Slots[i].State.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(Slots[i].Name, path.c_str(), path.size() + 1);
        Slots[i].State.store(Listed);
        return i;
    }
    return -1;
}

void UnlistTemporary(int slot) {
    if (slot < 0 || slot >= SlotCount) return;
    Slots[slot].State.store(Free);
}

void RemoveListedTemporaries() {
    for (Slot& slot : Slots)
        if (slot.State.load() == Listed) ::unlink(slot.Name);
}

TerminationDeferred::TerminationDeferred() { Deferring.fetch_add(1); }

TerminationDeferred::~TerminationDeferred() {
    if (Deferring.fetch_sub(1) != 1) return;
    const int pending = Pending.exchange(0);
    if (pending != 0 && Installed.load()) Terminate(pending);
}

void InstallTemporaryCleanup(void (*before)(int signal)) {
    Hook.store(before);
    for (int signal : CaughtSignals) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = Handler;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        // One handler at a time: a second signal waits until the first has ended the process.
        for (int other : CaughtSignals) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
    Installed.store(true);
}

void SetTerminationHook(void (*before)(int signal)) { Hook.store(before); }
