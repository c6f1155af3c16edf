// One real `quillon --headless` process watched through its monitor lines on standard
// output. The benchmark hands it files round by round and times each round from the
// round's first "Processing file" line to its last "Completed processing file".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace benche2e {

// One round of the road: the files handed over in it, taken up and completed.
struct RoundFigures {
    bool ok = false;
    std::string error;   // why the round is not usable
    double roadS = 0;    // hand-over (or the first "Processing file") to the last "Completed processing file"
    long lines = 0;      // "Processing line" monitor lines of the round
    int files = 0;       // files completed in the round
};

class HeadlessProcess {
public:
    HeadlessProcess() = default;
    // Kills a process that was not stopped.
    ~HeadlessProcess();
    HeadlessProcess(const HeadlessProcess&) = delete;
    HeadlessProcess& operator=(const HeadlessProcess&) = delete;

    // Starts `program` --headless with QUILLON_HOME = `home`, standard error into
    // `errorFile`. "" or the error text.
    std::string Start(const std::string& program, const std::string& home, const std::string& errorFile);

    // Reads monitor lines until `files` more files have been completed (or `timeoutS`
    // passed, or a file failed, or the program ended). The road runs from `handedOver`
    // (when the files appeared in the scanned folder) when given, otherwise from the first
    // "Processing file" line: monitor lines reach standard output in bunches some tens of
    // milliseconds apart, so for a file of a few milliseconds the two lines of its start
    // and end may come in one bunch. From the hand-over the road includes that delay and
    // the wait for the channel's next pass: it is never shorter than it was.
    RoundFigures WaitForFiles(int files, double timeoutS,
                              std::chrono::steady_clock::time_point handedOver = {});

    // SIGTERM, then waits for the end (reading on, so that the program never blocks on a
    // full pipe while it stops); the exit status, -1 when it had to be killed.
    int Stop();

    // Reads monitor lines until one contains `text`; false when the time is up or the
    // program ended first.
    bool WaitForLine(const std::string& text, double timeoutS);

    // Reads what standard output holds now, without waiting (so that a long quiet wait
    // never leaves the program blocked on a full pipe); the lines read.
    long Drain();
    pid_t Pid() const { return pid_; }

    // Process start to the first "Processing file" line (the channel starts two seconds
    // after start-up).
    double StartupS() const { return startupS_; }
    long MonitorLines() const { return monitorLines_; }

private:
    using Clock = std::chrono::steady_clock;

    pid_t pid_ = -1;
    int out_ = -1;
    Clock::time_point started_{};
    double startupS_ = 0;
    bool sawFile_ = false;
    long monitorLines_ = 0;
    std::string pending_;
};

}  // namespace benche2e
