// SHA-256 of a scanned file's bytes, for the load ledger: fed block by block by the
// channel's line reader while the file is read (so the file is read once), or over the
// whole file before it is loaded. Bytes are hashed as they are on disk, before any
// decoding.
//
// The hashing is libcrypto's: it uses the processor's SHA instructions where there are
// any, several times faster than Qt's own SHA-256 (1.5 GB/s against 190 MB/s on the
// development machine), and the whole-file digest before a load is the ledger's largest
// cost on large files.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "TextLineReader.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace quillon {

class FileDigest {
public:
    // A digest that libcrypto could not set up takes bytes without effect and gives an
    // empty Hex().
    FileDigest();
    ~FileDigest();
    FileDigest(const FileDigest&) = delete;
    FileDigest& operator=(const FileDigest&) = delete;

    void Add(const char* data, size_t size);
    // Lowercase hex of the 32-byte digest of everything added so far (more may be added
    // after); empty when libcrypto failed.
    std::string Hex() const;

private:
    struct FreeContext {
        void operator()(EVP_MD_CTX* context) const;
    };
    std::unique_ptr<EVP_MD_CTX, FreeContext> context_;
};

// A block source for TextLineReader that reads `fd` from its position and adds every byte
// it hands out to `digest`. Both must outlive the reader.
TextLineReader::ReadBlock DigestingReader(int fd, FileDigest& digest);

// Adds the rest of `fd`, from its position to its end, to `digest`: the line reader stops
// reading at the first NUL, the digest must not. 0, or the errno of a failed read.
int DigestRest(int fd, FileDigest& digest);

// The whole-file digest of the open file `fd`, read from offset 0 with pread (its
// position stays where it was). The errno of a failed read in `error`, nullopt then.
std::optional<std::string> Sha256OfFile(int fd, int& error);

}  // namespace quillon
