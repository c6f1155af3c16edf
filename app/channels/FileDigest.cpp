/*
 * Feeds a file's bytes into a libcrypto SHA-256 context in blocks of the line reader's size:
 * through a block source handed to the reader, by reading the rest of a descriptor from its
 * position, or over the whole file with pread from offset 0. A context that cannot be set up is
 * dropped, so every Add does nothing and Hex is empty, which Sha256OfFile reports as ENOSYS.
 */
#include "FileDigest.h"

#include <errno.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <vector>

namespace quillon {

namespace {

// The same block size as the line reader uses.
constexpr size_t kBlock = TextLineReader::kBlockSize;

// Reads `fd` to its end (from its position, or from `offset` with pread when it is not
// negative), adding every block to `digest`. 0 or an errno.
int AddAll(int fd, FileDigest& digest, off_t offset) {
    std::vector<char> buffer(kBlock);
    // Ends only at end of file (a read of 0) or at a failure other than EINTR.
    for (;;) {
        const ssize_t got = offset < 0 ? read(fd, buffer.data(), buffer.size())
                                       : pread(fd, buffer.data(), buffer.size(), offset);
        if (got == 0) return 0;
        if (got < 0) {
            // An interrupted read is retried; the offset has not moved.
            if (errno == EINTR) continue;
            return errno;
        }
        digest.Add(buffer.data(), static_cast<size_t>(got));
        // With pread the offset is advanced here and the descriptor's position never moves; with
        // read the kernel advances the position.
        if (offset >= 0) offset += got;
    }
}

}  // namespace

void FileDigest::FreeContext::operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }

FileDigest::FileDigest() : context_(EVP_MD_CTX_new()) {
    // A failed init resets the context to null, which Add and Hex then check.
    if (context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) context_.reset();
}

FileDigest::~FileDigest() = default;

void FileDigest::Add(const char* data, size_t size) {
    if (context_) EVP_DigestUpdate(context_.get(), data, size);
}

std::string FileDigest::Hex() const {
    // Finished on a copy, so that this digest can take more bytes.
    std::unique_ptr<EVP_MD_CTX, FreeContext> copy(EVP_MD_CTX_new());
    // Large enough for any digest; SHA-256 fills 32 bytes, giving 64 hex characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!context_ || !copy || EVP_MD_CTX_copy_ex(copy.get(), context_.get()) != 1 ||
        EVP_DigestFinal_ex(copy.get(), digest, &size) != 1)
        return std::string();
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // High nibble first: a byte 0xA7 gives "a7".
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

TextLineReader::ReadBlock DigestingReader(int fd, FileDigest& digest) {
    // The digest is captured by reference, so it must outlive the reader.
    return [fd, &digest](char* buffer, size_t size) -> ssize_t {
        ssize_t got;
        do {
            got = read(fd, buffer, size);
        } while (got < 0 && errno == EINTR);
        // Only bytes actually read are added; 0 at the end and -1 on a failure reach the reader
        // unchanged.
        if (got > 0) digest.Add(buffer, static_cast<size_t>(got));
        return got;
    };
}

// A negative offset makes AddAll use read from the current position.
int DigestRest(int fd, FileDigest& digest) { return AddAll(fd, digest, -1); }

std::optional<std::string> Sha256OfFile(int fd, int& error) {
    FileDigest digest;
    error = AddAll(fd, digest, 0);
    if (error != 0) return std::nullopt;
    std::string hex = digest.Hex();
    if (hex.empty()) {
        error = ENOSYS;  // libcrypto gave no SHA-256
        return std::nullopt;
    }
    return hex;
}

}  // namespace quillon
