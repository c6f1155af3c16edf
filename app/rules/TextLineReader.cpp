/*
 * Reads text from a byte source line by line in fixed blocks, decides the encoding from the first
 * bytes and turns UTF-16 into UTF-8 as it goes. Next scans text_ from scanned_ for a break and
 * calls Fill while the line is not complete. Fill drops the lines already handed out, reads a full
 * block through ReadRaw and passes it to AppendBytes or AppendUtf16, which stop at a NUL through
 * EndAtNul. The odd byte and the waiting high surrogate are carried between blocks, so the lines
 * do not depend on where blocks end. TooLong ends the reading at an over-long line, and DecodeText
 * runs the same decoding over a buffer with NUL stopping off.
 */
#include "TextLineReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillon {

namespace {

// U+FFFD, put in place of an unpaired surrogate or a half character at the end of a UTF-16 text.
constexpr uint32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

uint64_t MaxLineLengthSetting(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Eighteen digits at most keep value * 10 + digit within uint64_t; only spaces are trimmed,
    // not tabs.
    if (text.empty() || text.size() > 18) return kDefaultMaxLineLength;
    uint64_t value = 0;
    for (const char c : text) {
        // Any other character, a sign included, gives the default and never a partial number:
        // "12k" gives kDefaultMaxLineLength.
        if (c < '0' || c > '9') return kDefaultMaxLineLength;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

TextLineReader::TextLineReader(ReadBlock read, size_t blockSize)
    : read_(std::move(read)), blockSize_(std::max<size_t>(blockSize, 1)) {}

TextLineReader TextLineReader::FromDescriptor(int fd, size_t blockSize) {
    return TextLineReader(
        [fd](char* buffer, size_t size) -> ssize_t {
            for (;;) {
                const ssize_t got = ::read(fd, buffer, size);
                // Interrupted reads are retried; any other failure returns -1 with errno left for
                // ReadRaw.
                if (got >= 0 || errno != EINTR) return got;
            }
        },
        blockSize);
}

TextLineReader TextLineReader::FromBytes(std::string_view bytes, size_t blockSize) {
    return TextLineReader(
        [bytes, at = size_t{0}](char* buffer, size_t size) mutable -> ssize_t {
            // at never passes bytes.size(), so once everything is copied each call returns 0,
            // which ReadRaw takes as the end of the file.
            const size_t n = std::min(size, bytes.size() - at);
            std::memcpy(buffer, bytes.data() + at, n);
            at += n;
            return static_cast<ssize_t>(n);
        },
        blockSize);
}

std::string TextLineReader::DecodeText(std::string_view bytes) {
    // One block as large as the whole input (at least 1, so an empty input still reaches its end).
    TextLineReader reader = FromBytes(bytes, std::max<size_t>(bytes.size(), 1));
    reader.stopAtNul_ = false;
    while (!reader.ended_) reader.Fill();
    return std::move(reader.text_);
}

bool TextLineReader::Next(std::string& line) {
    if (longLine_) return false;
    for (;;) {
        // The search starts at scanned_, so text already known to hold no break is not scanned
        // again after each Fill.
        const size_t at = text_.find_first_of("\r\n", scanned_);
        if (at != std::string::npos) {
            // A CR at the end of what is decoded may be the first half of CR LF.
            if (text_[at] == '\r' && at + 1 == text_.size() && !ended_) {
                // scanned_ stays on the CR, so the next search finds it again after Fill.
                scanned_ = at;
                if (TooLong(at - lineStart_)) return false;
                Fill();
                if (error_ != 0) return false;
                continue;
            }
            if (TooLong(at - lineStart_)) return false;
            line.assign(text_, lineStart_, at - lineStart_);
            const bool crLf = text_[at] == '\r' && at + 1 < text_.size() && text_[at + 1] == '\n';
            lineStart_ = scanned_ = at + (crLf ? 2 : 1);
            ++lineNumber_;
            return true;
        }
        scanned_ = text_.size();
        // Checked before each Fill, so a line with no break grows at most one block past the limit
        // before the reading ends.
        if (TooLong(text_.size() - lineStart_)) return false;
        if (ended_) {
            // A text that ends right after a break gives no empty last line, and after a failed
            // read the partial last line is not handed out.
            if (error_ != 0 || lineStart_ == text_.size()) return false;
            line.assign(text_, lineStart_);
            lineStart_ = scanned_ = text_.size();
            ++lineNumber_;
            return true;
        }
        Fill();
        if (error_ != 0) return false;
    }
}

bool TextLineReader::TooLong(size_t length) {
    // With a limit of 10, a line of 10 bytes passes and one of 11 ends the reading.
    if (maxLine_ == 0 || length <= maxLine_) return false;
    // Nothing more of it is kept or read.
    longLine_ = lineNumber_ + 1;
    text_.clear();
    text_.shrink_to_fit();
    lineStart_ = scanned_ = 0;
    // With ended_ set Fill reads nothing more, and longLine_ makes every later Next return false
    // at once.
    ended_ = true;
    return true;
}

void TextLineReader::Fill() {
    if (ended_) return;
    // What was handed out goes; only the line under way stays.
    text_.erase(0, lineStart_);
    scanned_ -= lineStart_;
    lineStart_ = 0;

    raw_.clear();
    // The first read takes at least the three bytes that decide the encoding.
    if (!ReadRaw(encoding_ == Encoding::Undecided ? std::max<size_t>(blockSize_, 3) : blockSize_)) {
        ended_ = true;
        return;
    }
    if (encoding_ == Encoding::Undecided) DecideEncoding();
    if (encoding_ == Encoding::Bytes)
        AppendBytes(raw_.data(), raw_.size());
    else
        AppendUtf16(raw_.data(), raw_.size());
    fileOffset_ += raw_.size();
    // The file ran out without a NUL; EndAtNul would already have set ended_.
    if (fileEnded_ && !ended_) {
        // A UTF-16 file that ends in half a character.
        if (highSurrogate_ != 0 || oddByte_) AppendCodePoint(kReplacement);
        highSurrogate_ = 0;
        oddByte_.reset();
        ended_ = true;
    }
}

bool TextLineReader::ReadRaw(size_t size) {
    // Full blocks, so that where a block ends does not depend on how read(2) splits them.
    while (raw_.size() < size && !fileEnded_) {
        const size_t have = raw_.size();
        raw_.resize(size);
        const ssize_t got = read_(raw_.data() + have, size - have);
        if (got < 0) {
            // A failure that left errno at 0 is reported as EIO, so Error() is never 0 after a
            // failed read.
            error_ = errno != 0 ? errno : EIO;
            raw_.resize(have);
            return false;
        }
        raw_.resize(have + static_cast<size_t>(got));
        if (got == 0) fileEnded_ = true;
    }
    return true;
}

void TextLineReader::DecideEncoding() {
    // Past the end, byte() gives 0x100, which equals no mark byte, so a one-byte file FF is taken
    // byte for byte.
    const auto byte = [this](size_t i) { return i < raw_.size() ? static_cast<unsigned char>(raw_[i]) : 0x100; };
    size_t mark = 0;
    encoding_ = Encoding::Bytes;
    if (byte(0) == 0xFF && byte(1) == 0xFE) {
        encoding_ = Encoding::Utf16LE;
        mark = 2;
    } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
        encoding_ = Encoding::Utf16BE;
        mark = 2;
    } else if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        mark = 3;
    }
    raw_.erase(0, mark);
    // The mark's bytes are added to fileOffset_, so the NUL offsets reported later stay offsets in
    // the file.
    fileOffset_ += mark;
}

void TextLineReader::AppendBytes(const char* data, size_t size) {
    const void* nul = stopAtNul_ ? std::memchr(data, '\0', size) : nullptr;
    if (nul == nullptr) {
        text_.append(data, size);
        return;
    }
    const size_t at = static_cast<size_t>(static_cast<const char*>(nul) - data);
    text_.append(data, at);
    // The rest of the block after the NUL is dropped; the offset is the NUL's place in the file.
    EndAtNul(fileOffset_ + at);
}

void TextLineReader::AppendUtf16(const char* data, size_t size) {
    const bool little = encoding_ == Encoding::Utf16LE;
    const auto unitOf = [little](unsigned char first, unsigned char second) {
        // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
        return static_cast<uint16_t>(little ? first | (second << 8) : (first << 8) | second);
    };
    // One code unit, which begins at `offset` in the file.
    const auto take = [this](uint16_t unit, uint64_t offset) {
        if (highSurrogate_ != 0) {
            const uint16_t high = highSurrogate_;
            highSurrogate_ = 0;
            if (IsLowSurrogate(unit)) {
                // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                AppendCodePoint(0x10000 + ((uint32_t{high} - 0xD800) << 10) + (unit - 0xDC00u));
                return;
            }
            // A high surrogate without its low half becomes U+FFFD, and the current unit is then
            // taken on its own.
            AppendCodePoint(kReplacement);
        }
        if (unit == 0 && stopAtNul_)
            EndAtNul(offset);
        else if (IsHighSurrogate(unit))
            highSurrogate_ = unit;
        else
            AppendCodePoint(IsLowSurrogate(unit) ? kReplacement : unit);
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    if (oddByte_ && size > 0) {
        // The byte kept from the previous block stood one byte before this block, hence
        // fileOffset_ - 1.
        take(unitOf(*oddByte_, bytes[0]), fileOffset_ - 1);
        oddByte_.reset();
        i = 1;
    }
    // A NUL sets ended_ and stops the loop, so nothing after it is decoded.
    for (; i + 1 < size && !ended_; i += 2) take(unitOf(bytes[i], bytes[i + 1]), fileOffset_ + i);
    // A single trailing byte waits for the next block; if the file ends first, Fill puts U+FFFD
    // for it.
    if (i < size && !ended_) oddByte_ = bytes[i];
}

void TextLineReader::AppendCodePoint(uint32_t codePoint) {
    // One to four UTF-8 bytes by range: U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
    if (codePoint < 0x80) {
        text_ += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text_ += static_cast<char>(0xC0 | (codePoint >> 6));
        text_ += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text_ += static_cast<char>(0xE0 | (codePoint >> 12));
        text_ += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text_ += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text_ += static_cast<char>(0xF0 | (codePoint >> 18));
        text_ += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text_ += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text_ += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void TextLineReader::EndAtNul(uint64_t offset) {
    // A high surrogate cut off by the NUL becomes U+FFFD, while a waiting odd byte is dropped.
    if (highSurrogate_ != 0) AppendCodePoint(kReplacement);
    highSurrogate_ = 0;
    oddByte_.reset();
    nulOffset_ = offset;
    // fileEnded_ as well, so ReadRaw never reads past the NUL.
    fileEnded_ = true;
    ended_ = true;
}

}  // namespace quillon
