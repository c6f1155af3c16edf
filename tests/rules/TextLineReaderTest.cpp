// Reading a file line by line in blocks: marks, line ends, the NUL rule, and the same
// lines whatever the block size.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "TestSupport.h"
#include "TextFileLines.h"
#include "TextLineReader.h"

using namespace quillon;

namespace {

using Lines = std::vector<std::string>;

struct Outcome {
    Lines lines;
    std::optional<uint64_t> nulOffset;
};

// Reads `bytes` through the reader, `blockSize` bytes at a time.
Outcome ReadAll(const std::string& bytes, size_t blockSize) {
    TextLineReader reader = TextLineReader::FromBytes(bytes, blockSize);
    Outcome outcome;
    std::string line;
    while (reader.Next(line)) outcome.lines.push_back(line);
    EXPECT_EQ(reader.Error(), 0);
    outcome.nulOffset = reader.NulOffset();
    return outcome;
}

std::string Bytes(const char* text, size_t size) { return std::string(text, size); }

// Block sizes that put a boundary everywhere in the short cases, and the real one.
constexpr size_t kBlockSizes[] = {1, 2, 3, 4, 5, 7, 64, TextLineReader::kBlockSize};

}  // namespace

TEST(TextLineReader, MarksLineEndsAndNul) {
    const std::string euro = "\xE2\x82\xAC";          // U+20AC
    const std::string clef = "\xF0\x9D\x84\x9E";      // U+1D11E, a surrogate pair in UTF-16
    const std::string latin1 = "caf\xE9";             // not UTF-8: kept byte for byte
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
        std::optional<uint64_t> nulOffset;
    } cases[] = {
        {"three line ends", "a\r\nb\n\nc\r\r\n   \rd", {"a", "b", "", "c", "", "   ", "d"}, std::nullopt},
        {"break at the end", "a\r\n", {"a"}, std::nullopt},
        {"nothing", "", {}, std::nullopt},
        {"bytes kept", latin1 + "\n\xFF\xFE", {latin1, "\xFF\xFE"}, std::nullopt},
        {"NUL ends the text", Bytes("ab\ncd\0ef\ngh", 11), {"ab", "cd"}, 5},
        {"NUL first", Bytes("\0a", 2), {}, 0},
        {"UTF-8 mark dropped", "\xEF\xBB\xBF" "2026-12-11\r\nx", {"2026-12-11", "x"}, std::nullopt},
        {"UTF-8 mark only at the start", "a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}, std::nullopt},
        {"UTF-8 mark and NUL", Bytes("\xEF\xBB\xBF" "a\0", 5), {"a"}, 4},
        {"UTF-16LE", testsupport::Utf16WithMark("a" + euro + "\r\nb\rc\n" + clef, true),
         {"a" + euro, "b", "c", clef}, std::nullopt},
        {"UTF-16BE", testsupport::Utf16WithMark("a" + euro + "\r\nb\rc\n" + clef, false),
         {"a" + euro, "b", "c", clef}, std::nullopt},
        {"UTF-16 NUL", testsupport::Utf16WithMark(Bytes("ab\n\0c", 5), true), {"ab"}, 2 + 2 * 3},
        {"UTF-16 mark only", "\xFF\xFE", {}, std::nullopt},
        {"UTF-16 odd last byte", "\xFF\xFE" "a", {"\xEF\xBF\xBD"}, std::nullopt},
        {"UTF-16 lone surrogate", Bytes("\xFF\xFE\x00\xD8" "a\x00", 6), {"\xEF\xBF\xBD" "a"}, std::nullopt},
    };
    for (const Case& c : cases) {
        for (const size_t blockSize : kBlockSizes) {
            const Outcome outcome = ReadAll(c.bytes, blockSize);
            EXPECT_EQ(outcome.lines, c.lines) << c.name << ", blocks of " << blockSize;
            EXPECT_EQ(outcome.nulOffset, c.nulOffset) << c.name << ", blocks of " << blockSize;
        }
    }
}

TEST(TextLineReader, LinesAcrossBlockBoundariesAreTheWholeFileReadersLines) {
    // More than one block: lines of every length cross the boundaries, a CR LF is split
    // by the first boundary, and a NUL in the second block ends the text.
    const size_t block = TextLineReader::kBlockSize;
    std::string bytes;
    for (int i = 0; bytes.size() < block - 1; ++i) bytes += std::string(static_cast<size_t>(i % 97), 'x') + "\r\n";
    bytes.resize(block - 1);
    bytes += "\r\nafter the split CR LF\r\n";
    for (int i = 0; bytes.size() < block + 3000; ++i) bytes += std::to_string(i) + (i % 3 == 0 ? "\r" : "\n");
    bytes += std::string(1, '\0') + "not read\n";
    bytes += std::string(2 * block, 'y');
    ASSERT_EQ(bytes.substr(block - 1, 2), "\r\n");
    const Outcome outcome = ReadAll(bytes, block);
    EXPECT_EQ(outcome.lines, SplitTextLines(bytes));
    EXPECT_EQ(outcome.nulOffset, bytes.find('\0'));
    EXPECT_EQ(ReadAll(bytes, 4093).lines, outcome.lines);
}

TEST(TextLineReader, DecodeTextKeepsBreaksAndNul) {
    EXPECT_EQ(TextLineReader::DecodeText(testsupport::Utf16WithMark(Bytes("a\r\nb\0c", 6), false)),
              Bytes("a\r\nb\0c", 6));
    EXPECT_EQ(TextLineReader::DecodeText("\xEF\xBB\xBF" "x\n"), "x\n");
    EXPECT_EQ(TextLineReader::DecodeText("caf\xE9"), "caf\xE9");
    EXPECT_EQ(TextLineReader::DecodeText(""), "");
}

// A line longer than the limit ends the reading at that line, whatever the block size and
// line break, and the lines before it come whole; a line of exactly the limit is a line.
TEST(TextLineReader, ALineLongerThanTheLimitEndsTheReading) {
    const std::string limit8 = "12345678";
    struct Case {
        std::string bytes;
        Lines lines;
        std::optional<uint64_t> longLine;
    } cases[] = {
        {"a\r\n" + limit8 + "\r\nb", {"a", limit8, "b"}, std::nullopt},
        {"a\n\n" + limit8 + "9\nb\n", {"a", ""}, 3},
        {"a\r" + limit8 + "9", {"a"}, 2},
        {limit8 + "\r", {limit8}, std::nullopt},
    };
    for (const Case& c : cases) {
        for (size_t blockSize : {size_t{1}, size_t{3}, size_t{64}}) {
            TextLineReader reader = TextLineReader::FromBytes(c.bytes, blockSize);
            reader.SetMaxLineLength(8);
            Lines lines;
            std::string line;
            while (reader.Next(line)) lines.push_back(line);
            EXPECT_EQ(lines, c.lines) << c.bytes << " / " << blockSize;
            EXPECT_EQ(reader.LongLine(), c.longLine) << c.bytes << " / " << blockSize;
        }
    }
    EXPECT_EQ(MaxLineLengthSetting(""), kDefaultMaxLineLength);
    EXPECT_EQ(MaxLineLengthSetting(" 4096 "), 4096u);
    EXPECT_EQ(MaxLineLengthSetting("0"), 0u);
    EXPECT_EQ(MaxLineLengthSetting("-5"), kDefaultMaxLineLength);
    EXPECT_EQ(MaxLineLengthSetting("1 MB"), kDefaultMaxLineLength);
}

// A 512 MB line without a break is never held: the reader stops within the limit, and the
// process's peak memory does not grow with the line.
TEST(TextLineReader, AHugeLineIsNotHeldInMemory) {
    constexpr uint64_t kLine = uint64_t{512} << 20;
    uint64_t given = 0;
    TextLineReader reader([&given](char* buffer, size_t size) -> ssize_t {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kLine - given));
        std::memset(buffer, 'x', n);
        given += n;
        return static_cast<ssize_t>(n);
    });
    reader.SetMaxLineLength(kDefaultMaxLineLength);
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    std::string line;
    EXPECT_FALSE(reader.Next(line));
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(reader.LongLine(), 1u);
    EXPECT_LT(given, kDefaultMaxLineLength + 2 * TextLineReader::kBlockSize) << "read on past the limit";
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "KiB more at the peak";
}
