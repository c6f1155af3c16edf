#include "StdoutMonitor.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>

namespace quillon {

namespace {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

StdoutMonitor::StdoutMonitor(int fd) : fd_(fd), thread_([this] { Run(); }) {}

StdoutMonitor::~StdoutMonitor() { Finish(); }

void StdoutMonitor::Append(std::string_view head, std::string_view line, bool mayWait) {
    const std::size_t size = head.size() + line.size() + 1;
    std::unique_lock lock(mutex_);
    const auto fits = [&] { return pending_.empty() || pending_.size() + size <= kMaxBuffered; };
    if (mayWait) room_.wait(lock, [&] { return giveUp_ || finished_ || fits(); });
    if (finished_) return;
    if (!fits()) {
        ++dropped_;
        return;
    }
    const bool wasEmpty = pending_.empty();
    pending_ += head;
    pending_ += line;
    pending_ += '\n';
    // The writer sleeps while there is nothing to write (an idle service wakes nobody);
    // the first line of a bunch wakes it, later ones wait for its next write.
    if (wasEmpty) wake_.notify_one();
}

std::string StdoutMonitor::TakePending() {
    std::string out;
    out.swap(pending_);
    // The next moments bring about as much: room for it at once, not grown by doubling
    // (and copying) under the lock the workers append with.
    pending_.reserve(out.size());
    if (dropped_ > 0) {
        out += "(" + std::to_string(dropped_) +
               " monitor lines were not written: standard output was not being read)\n";
        dropped_ = 0;
    }
    return out;
}

void StdoutMonitor::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty() || dropped_ > 0; });
        // Lines of the next moments go out with this one, in one write.
        wake_.wait_for(lock, std::chrono::milliseconds(kWriteIntervalMs), [this] { return stopping_.load(); });
        if (stopping_ || (pending_.empty() && dropped_ == 0)) continue;
        std::string chunk = TakePending();
        room_.notify_all();
        lock.unlock();
        const std::size_t written = Write(chunk, 0, -1);
        lock.lock();
        if (written < chunk.size()) unwritten_ = chunk.substr(written);
    }
}

std::size_t StdoutMonitor::Write(const std::string& data, std::size_t offset, long long deadlineMs) {
    while (offset < data.size() && !broken_) {
        const long long left = deadlineMs < 0 ? 100 : deadlineMs - NowMs();
        if (left <= 0) break;
        if (deadlineMs < 0 && stopping_) break;
        pollfd out{fd_, POLLOUT, 0};
        const int ready = poll(&out, 1, static_cast<int>(std::min(left, 100LL)));
        if (ready < 0 && errno != EINTR) {
            broken_ = true;
            break;
        }
        if (ready <= 0) continue;
        if (out.revents & (POLLERR | POLLNVAL)) {
            broken_ = true;
            break;
        }
        // A pipe that polls writable takes PIPE_BUF bytes without blocking.
        const std::size_t piece = std::min<std::size_t>(data.size() - offset, PIPE_BUF);
        const ssize_t n = ::write(fd_, data.data() + offset, piece);
        if (n > 0) {
            offset += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            broken_ = true;  // closed (EPIPE) or unusable: nothing more can go out
        }
    }
    return offset;
}

void StdoutMonitor::GiveUpWaiting() {
    {
        std::lock_guard lock(mutex_);
        giveUp_ = true;
    }
    room_.notify_all();
}

void StdoutMonitor::KeepWaiting() {
    std::lock_guard lock(mutex_);
    giveUp_ = false;
}

void StdoutMonitor::Finish(int deadlineMs) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        finished_ = true;
        stopping_ = true;
    }
    wake_.notify_all();
    room_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::string rest;
    {
        std::lock_guard lock(mutex_);
        rest = unwritten_ + TakePending();
        unwritten_.clear();
    }
    const std::size_t written = Write(rest, 0, NowMs() + deadlineMs);
    if (written < rest.size()) {
        const std::size_t lines = static_cast<std::size_t>(std::count(rest.begin() + static_cast<std::ptrdiff_t>(written), rest.end(), '\n'));
        std::fprintf(stderr, "Quillon: %zu monitor lines could not be written to standard output and were given up.\n",
                     lines);
        std::fflush(stderr);
    }
}

}  // namespace quillon
