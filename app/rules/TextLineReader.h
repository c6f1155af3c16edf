// Reading a scanned file (or a rule file) line by line the way a channel does, in blocks,
// so that memory grows with the longest line and never with the file:
//  - a file that begins with a UTF-16 mark (FF FE little-endian, FE FF big-endian) is
//    decoded to UTF-8 and the mark dropped; a UTF-8 mark (EF BB BF) at the start is
//    dropped; every other file is taken byte for byte, without any conversion;
//  - CR LF, a lone LF and a lone CR each end a line and are not part of it; a last line
//    without a break counts too;
//  - nothing after the first NUL (a NUL byte, or a NUL character of a UTF-16 file) is
//    read; where it was is kept for the caller to report.
//  - with a longest line set, a line longer than that ends the reading: what was read of
//    it is dropped as it comes, so that memory stays within the limit and a block.
// The lines are the same whatever the block size; SplitTextLines (TextFileLines.h) is the
// whole-text form of the same rule.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// The longest line a channel takes when the settings say nothing else, in bytes.
inline constexpr uint64_t kDefaultMaxLineLength = 1048576;
// The setting's text as a limit: digits give that many bytes (0: no limit); anything else,
// an empty text included, gives kDefaultMaxLineLength.
uint64_t MaxLineLengthSetting(std::string_view text);

class TextLineReader {
public:
    static constexpr size_t kBlockSize = size_t{1} << 16;

    // Fills `buffer` with up to `size` bytes as read(2) does: the count, 0 at the end of
    // the file, -1 with errno set on failure.
    using ReadBlock = std::function<ssize_t(char* buffer, size_t size)>;

    // Reads through `read`, `blockSize` bytes at a time.
    explicit TextLineReader(ReadBlock read, size_t blockSize = kBlockSize);
    // Reads the open file `fd` from its current position; the caller keeps and closes it.
    static TextLineReader FromDescriptor(int fd, size_t blockSize = kBlockSize);
    // Reads the bytes in memory; they must outlive the reader.
    static TextLineReader FromBytes(std::string_view bytes, size_t blockSize = kBlockSize);

    // Lines longer than `bytes` (as handed out, without their break) end the reading
    // (Next gives false and LongLine() tells which line). 0: no limit.
    void SetMaxLineLength(uint64_t bytes) { maxLine_ = bytes; }

    // The next line into `line`. False at the end of the text, when reading failed
    // (Error() tells which), and at a line longer than the limit (LongLine()).
    bool Next(std::string& line);

    // The number (from 1, empty lines counted) of the line that was longer than the
    // limit, once it has been reached.
    std::optional<uint64_t> LongLine() const { return longLine_; }

    // The errno of a failed read, 0 when none failed.
    int Error() const { return error_; }
    // Byte offset in the file of the NUL that ended the text, once it has been reached.
    std::optional<uint64_t> NulOffset() const { return nulOffset_; }

    // The whole text of `bytes` decoded as above (mark dropped, UTF-16 to UTF-8), with its
    // line breaks and any NUL kept: for showing a file, not for running it.
    static std::string DecodeText(std::string_view bytes);

private:
    enum class Encoding { Undecided, Bytes, Utf16LE, Utf16BE };

    // Reads one more block and appends its text; sets ended_ at the end of the text.
    void Fill();
    // Reads until `raw_` holds `size` bytes or the file ends; false on a read failure.
    bool ReadRaw(size_t size);
    void DecideEncoding();
    void AppendBytes(const char* data, size_t size);
    void AppendUtf16(const char* data, size_t size);
    void AppendCodePoint(uint32_t codePoint);
    void EndAtNul(uint64_t offset);
    // The line under way holds `length` bytes so far: past the limit, the reading ends.
    bool TooLong(size_t length);

    ReadBlock read_;
    size_t blockSize_;
    Encoding encoding_ = Encoding::Undecided;
    std::string raw_;    // the bytes of the block being decoded
    std::string text_;   // decoded text not yet handed out
    size_t lineStart_ = 0;  // start of the next line in text_
    size_t scanned_ = 0;    // text_ before this holds no line break after lineStart_
    uint64_t fileOffset_ = 0;  // file offset of raw_[0]
    bool fileEnded_ = false;   // nothing more to read
    bool ended_ = false;       // text_ holds all the text there is
    int error_ = 0;
    std::optional<uint64_t> nulOffset_;
    uint64_t maxLine_ = 0;
    uint64_t lineNumber_ = 0;  // lines handed out
    std::optional<uint64_t> longLine_;
    bool stopAtNul_ = true;
    // UTF-16 state carried across blocks: an odd byte, and a high surrogate waiting for
    // its low half (0 when none).
    std::optional<unsigned char> oddByte_;
    uint16_t highSurrogate_ = 0;
};

}  // namespace quillon
