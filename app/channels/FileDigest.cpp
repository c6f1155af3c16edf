#include "FileDigest.h"

#include <errno.h>
#include <unistd.h>

#include <QByteArrayView>
#include <vector>

namespace {

constexpr size_t kBlock = TextLineReader::kBlockSize;

// Reads `fd` to its end (from its position, or from `offset` with pread when it is not
// negative), adding every block to `digest`. 0 or an errno.
int AddAll(int fd, FileDigest& digest, off_t offset) {
    std::vector<char> buffer(kBlock);
    for (;;) {
        const ssize_t got = offset < 0 ? read(fd, buffer.data(), buffer.size())
                                       : pread(fd, buffer.data(), buffer.size(), offset);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        digest.Add(buffer.data(), static_cast<size_t>(got));
        if (offset >= 0) offset += got;
    }
}

}  // namespace

FileDigest::FileDigest() : hash_(QCryptographicHash::Sha256) {}

void FileDigest::Add(const char* data, size_t size) {
    hash_.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
}

std::string FileDigest::Hex() const { return hash_.resultView().toByteArray().toHex().toStdString(); }

TextLineReader::ReadBlock DigestingReader(int fd, FileDigest& digest) {
    return [fd, &digest](char* buffer, size_t size) -> ssize_t {
        ssize_t got;
        do {
            got = read(fd, buffer, size);
        } while (got < 0 && errno == EINTR);
        if (got > 0) digest.Add(buffer, static_cast<size_t>(got));
        return got;
    };
}

int DigestRest(int fd, FileDigest& digest) { return AddAll(fd, digest, -1); }

std::optional<std::string> Sha256OfFile(int fd, int& error) {
    FileDigest digest;
    error = AddAll(fd, digest, 0);
    if (error != 0) return std::nullopt;
    return digest.Hex();
}
