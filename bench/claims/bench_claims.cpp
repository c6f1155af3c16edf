// bench_claims: the claim's cost per file, on the file system of the temporary folder.
// Each round takes 2,000 small files from a scanned folder to a processed folder: by a
// plain rename (as without claims), through claims within one pass (the claim folder
// made at the first and removed at the end), and through claims one file per pass (the
// folder and its heartbeat made and removed for every file, as for files that come one
// by one). Prints the median microseconds per file of each and what the claim adds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ClaimRoster.h"
#include "TestSupport.h"

using namespace quillon;

namespace {

constexpr int kFiles = 2000;
constexpr int kRounds = 7;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void MakeFiles(const std::string& folder) {
    for (int n = 0; n < kFiles; ++n) testsupport::WriteFile(folder + "f" + std::to_string(n) + ".txt", "a;b;c\n");
}

// Microseconds per file of `take` over every file of `scanned`.
template <typename Take>
double PerFile(const std::string& scanned, Take take) {
    MakeFiles(scanned);
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kFiles; ++n) take("f" + std::to_string(n) + ".txt");
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kFiles;
}

}  // namespace

int main() {
    testsupport::TempDir dir;
    const std::string scanned = dir.Path() + "/in/", done = dir.Path() + "/done/";
    std::filesystem::create_directories(scanned);
    std::filesystem::create_directories(done);
    ClaimRoster roster("bench-0000000000000000");
    ClaimFolder::Returned returned;
    SharedClaimFolder* folder = roster.Join(scanned, returned);

    const auto plain = [&](const std::string& name) { std::filesystem::rename(scanned + name, done + name); };
    const auto claimed = [&](const std::string& name) {
        const ClaimFolder::Claim claim = folder->Take(name, -1);
        std::filesystem::rename(claim.path, done + name);
        folder->Done();
    };
    int left = 0;
    const auto inPass = [&](const std::string& name) {
        claimed(name);
        if (++left % kFiles == 0) folder->Tidy();  // the pass's end
    };
    const auto alone = [&](const std::string& name) {
        claimed(name);
        folder->Tidy();
    };
    std::vector<double> plainUs, passUs, aloneUs;
    for (int round = 0; round < kRounds; ++round) {
        plainUs.push_back(PerFile(scanned, plain));
        passUs.push_back(PerFile(scanned, inPass));
        aloneUs.push_back(PerFile(scanned, alone));
        std::filesystem::remove_all(done);
        std::filesystem::create_directories(done);
    }
    roster.Leave(folder, returned);
    const double p = Median(plainUs), h = Median(passUs), a = Median(aloneUs);
    std::printf("claims, %d files per round, median of %d rounds, microseconds per file:\n", kFiles, kRounds);
    std::printf("  plain rename to the processed folder: %.1f\n", p);
    std::printf("  claimed within one pass (folder stays until its end): %.1f (+%.1f)\n", h, h - p);
    std::printf("  claimed one file per pass (folder made and removed each time): %.1f (+%.1f)\n", a, a - p);
    return 0;
}
