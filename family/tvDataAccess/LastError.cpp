#include "LastError.h"

#include <mutex>
#include <unordered_map>

namespace tvda {
namespace {

thread_local std::string threadFailure;

struct HandleFailures {
    std::mutex mutex;
    std::unordered_map<int32_t, std::string> byHandle;
};

HandleFailures& Failures() {
    static HandleFailures failures;
    return failures;
}

// One line: the reason follows a message on the monitor, which is line based.
std::string Flat(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return out;
}

}  // namespace

void RecordFailure(int32_t handle, const std::string& cause) noexcept {
    try {
        std::string text = Flat(cause);
        if (handle >= 0) {
            HandleFailures& f = Failures();
            std::lock_guard lock(f.mutex);
            f.byHandle[handle] = text;
        }
        threadFailure = std::move(text);
    } catch (...) {
        // Out of memory: the reason is lost, the failure result is still given.
    }
}

std::string LastFailure(int32_t handle) {
    if (handle < 0) return threadFailure;
    HandleFailures& f = Failures();
    std::lock_guard lock(f.mutex);
    const auto it = f.byHandle.find(handle);
    return it == f.byHandle.end() ? std::string() : it->second;
}

void ForgetFailures(int32_t handle) noexcept {
    HandleFailures& f = Failures();
    std::lock_guard lock(f.mutex);
    f.byHandle.erase(handle);
}

}  // namespace tvda
