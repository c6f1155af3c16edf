// A loader reduced to its claims, for the tests of several loaders on one folder:
//   claim_helper SCANNED PROCESSED HOME GONE_MS LOG STOP_FILE
// Takes back its own claims, then until STOP_FILE exists: takes over gone loaders'
// claims, claims every *.txt of SCANNED and moves it to PROCESSED. Writes "C name"
// after a claim, "M name" after a move and "R name" for a file it put back, each with
// one write(2), so that a SIGKILL loses no line already written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "FileClaims.h"
#include "FilePattern.h"
#include "ProcessedFileMove.h"

using namespace quillon;

namespace {

int logFd = -1;

void Log(char kind, const std::string& name) {
    const std::string line = std::string(1, kind) + " " + name + "\n";
    if (write(logFd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
}

void LogReturned(const ClaimFolder::Returned& returned) {
    for (const std::string& name : returned.names) Log('R', name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: claim_helper SCANNED PROCESSED HOME GONE_MS LOG STOP_FILE\n");
        return 2;
    }
    const std::string scanned = std::string(argv[1]) + "/", processed = std::string(argv[2]) + "/";
    const std::string stopFile = argv[6];
    logFd = open(argv[5], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) return 2;
    const std::chrono::milliseconds goneAfter(std::stol(argv[4]));
    ClaimFolder claims(scanned, ClaimHostName() + "-" + InstanceId(argv[3]), goneAfter);
    if (const Status opened = claims.Open(); !opened.Ok()) {
        fprintf(stderr, "%s\n", opened.text.c_str());
        return 1;
    }
    ClaimHeartbeat heartbeat(claims, goneAfter / 10);
    LogReturned(claims.TakeBackOwn());
    struct stat info {};
    while (stat(stopFile.c_str(), &info) != 0) {
        LogReturned(claims.TakeBackGone());
        for (const std::string& name : MatchingFiles(scanned, "*.txt")) {
            const ClaimFolder::Claim claim = claims.Take(name);
            if (claim.kind == ClaimFolder::Claim::Failed) fprintf(stderr, "%s\n", claim.error.c_str());
            if (claim.kind != ClaimFolder::Claim::Claimed) continue;
            Log('C', name);
            usleep(500);  // the load
            if (MoveWithoutReplacing(claim.path, processed + name).kind == MoveOutcome::Failed) return 1;
            Log('M', name);
        }
        usleep(5000);
    }
    return 0;
}
