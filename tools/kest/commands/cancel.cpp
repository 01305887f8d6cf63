#include "commands/cancel.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace kest::tool {
namespace {

volatile std::sig_atomic_t cancelFlag = 0;

extern "C" void OnCancelSignal(int) { cancelFlag = 1; }

void WaitForTheSignal() {
    for (int i = 0; i < 10000 && !cancelFlag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

void HandleSignals() {
    struct sigaction action {};
    action.sa_handler = OnCancelSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of a pipe or the open of a FIFO that nobody
    // serves must return, or a cancel would wait for it forever.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool CancelRequested() { return cancelFlag != 0; }
void RequestCancel() { cancelFlag = 1; }
void ClearCancel() { cancelFlag = 0; }

void StopWhenCancelled(const std::string& message) {
    if (CancelRequested()) throw CancelledError(message);
}

void StopForSignal() {
    std::raise(SIGSTOP);
    WaitForTheSignal();
}

void StopAt(const char* point) {
    const char* wanted = std::getenv("KEST_TEST_STOP");
    if (!wanted) return;
    const std::size_t length = std::strlen(point);
    if (std::strncmp(wanted, point, length) != 0) return;
    if (wanted[length] == 0) StopForSignal();
    else if (std::strcmp(wanted + length, ":go") == 0) std::raise(SIGSTOP);
}

}  // namespace kest::tool
