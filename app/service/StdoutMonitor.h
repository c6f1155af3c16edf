// The service form's monitor output: lines for standard output, buffered in memory and
// written by a thread of their own, so that standard output is never written while a
// lock the workers or the stop need is held.
//
// A line reaches standard output within about 50 ms of being added (no flush per line:
// the lines of that time go out in one write); with nothing to write the thread sleeps.
// A standard output slower than the channels holds a worker once kMaxBuffered bytes wait
// (so that no line is lost), but never the main thread: its lines are dropped and counted
// then, and a note says how many once output flows again. Once the run ends
// (GiveUpWaiting) nobody waits any more, so a standard output that nobody reads can hold
// neither the stop nor the end. Finish() writes what is left, and gives up after a
// deadline with one line on standard error.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quillon {

class StdoutMonitor {
public:
    static constexpr std::size_t kMaxBuffered = 8u << 20;
    static constexpr int kWriteIntervalMs = 50;

    // Writes to `fd` (standard output unless a test says otherwise); starts the writer.
    explicit StdoutMonitor(int fd = 1);
    // Finish() with its default deadline.
    ~StdoutMonitor();
    StdoutMonitor(const StdoutMonitor&) = delete;
    StdoutMonitor& operator=(const StdoutMonitor&) = delete;

    // Adds `line` and a line feed. With `mayWait` (a worker) it waits while kMaxBuffered
    // bytes are waiting; otherwise a line that does not fit is dropped and counted.
    void Append(const std::string& line, bool mayWait) { Append(std::string_view(), line, mayWait); }
    // Adds `head` and `line` as one line (a time stamp and its message, without building
    // the line first).
    void Append(std::string_view head, std::string_view line, bool mayWait);
    // From now on Append never waits, and those waiting go on (dropping their line when
    // it does not fit).
    void GiveUpWaiting();
    // Workers wait for room again (after a reload, which gave up waiting while it ran).
    void KeepWaiting();
    // Main thread, once, at the end: stops the writer and writes what is left within
    // `deadlineMs`; what cannot be written by then is given up with one line on standard
    // error. Later calls (and Append after it) do nothing.
    void Finish(int deadlineMs = 2000);

private:
    void Run();
    // Writes `data` from `offset` on, waiting at most until `deadline` (steady clock, ms;
    // negative: until stopping_ is set). Returns the offset reached.
    std::size_t Write(const std::string& data, std::size_t offset, long long deadlineMs);
    std::string TakePending();  // with mutex_ held

    const int fd_;
    std::mutex mutex_;  // guards everything below up to thread_
    std::condition_variable wake_;  // the writer: something to write, or the end
    std::condition_variable room_;  // waiting workers: the buffer was taken
    std::string pending_;
    std::string unwritten_;  // what the writer had taken but not written when it stopped
    std::size_t dropped_ = 0;
    bool finished_ = false;
    bool giveUp_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> broken_{false};  // standard output refused a write (closed)
    std::thread thread_;
};

}  // namespace quillon
