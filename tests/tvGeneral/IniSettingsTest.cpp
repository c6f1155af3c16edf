// INI settings through the exported entries: the text a write leaves behind, defaults,
// hand-edited files, values that need care, and concurrent writers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "GeneralKit.h"
#include "TestSupport.h"
#include "tvGeneralApi.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// Turns the library's returned text into a std::string through tv::TakeText, so the tests compare
// plain strings; with no default given the reader receives "".
std::string GetStr(const char* section, const char* key, const std::string& file,
                   const char* def = "") {
    return tv::TakeText(GetInitSettingStr(section, key, file.c_str(), def));
}

// Three writes into an empty home folder must give exactly this layout: sections in the order
// first written, keys in write order, LF line ends and one blank line between sections.
TEST(IniSettings, RoundTripLeavesClassicText) {
    testsupport::TempDir dir;
    // Points the home variable at the temporary folder so that the bare file name used below
    // resolves inside it.
    testsupport::ScopedEnv home("QUILLON_HOME", dir.Path().c_str());
    ASSERT_EQ(SetInitSettingBool("System", "Log Event", 1, "Quillon.ini"), 1);
    ASSERT_EQ(SetInitSettingBool("System", "Load on Windows startup", 0, "Quillon.ini"), 1);
    ASSERT_EQ(SetInitSettingStr("Security", "Password", "0A1B2C", "Quillon.ini"), 1);

    // The bare name lands in the program folder (QUILLON_HOME here).
    EXPECT_EQ(ReadFile(dir.File("Quillon.ini")),
              "[System]\nLog Event=1\nLoad on Windows startup=0\n\n[Security]\nPassword=0A1B2C\n");
    // Each read passes the opposite of the stored value as its default, so a read that silently
    // fell back to the default would fail.
    EXPECT_EQ(GetInitSettingBool("System", "Log Event", "Quillon.ini", 0), 1);
    EXPECT_EQ(GetInitSettingBool("System", "Load on Windows startup", "Quillon.ini", 1), 0);
    EXPECT_EQ(GetStr("Security", "Password", "Quillon.ini"), "0A1B2C");

    // Overwriting changes the line in place.
    ASSERT_EQ(SetInitSettingBool("System", "Log Event", 0, "Quillon.ini"), 1);
    // The full-text check below shows the overwritten key keeps its place and no second copy of it
    // is appended.
    EXPECT_EQ(GetInitSettingBool("System", "Log Event", "Quillon.ini", 1), 0);
    EXPECT_EQ(ReadFile(dir.File("Quillon.ini")),
              "[System]\nLog Event=0\nLoad on Windows startup=0\n\n[Security]\nPassword=0A1B2C\n");
}

// Each case misses at a different level (the file, the section, the key), and every read must
// return exactly the default it was given, for strings and flags alike.
TEST(IniSettings, DefaultsWhenFileSectionOrKeyIsMissing) {
    testsupport::TempDir dir;
    const std::string file = dir.File("s.ini");
    WriteFile(file, "[System]\nLog Event=1\n");
    const std::string missingFile = dir.File("none.ini");
    // The file is held by pointer so both std::string paths can sit in one brace-initialised
    // table.
    struct Case { const char* section; const char* key; const std::string* file; };
    const Case cases[] = {
        {"System", "Log Event", &missingFile},
        {"Security", "Log Event", &file},
        {"System", "Load on Startup", &file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + " in " + *c.file);
        EXPECT_EQ(GetStr(c.section, c.key, *c.file, "fallback"), "fallback");
        // Without a default argument the wrapper passes "", so a miss must come back as empty
        // text.
        EXPECT_EQ(GetStr(c.section, c.key, *c.file), "");
        EXPECT_EQ(GetInitSettingBool(c.section, c.key, c.file->c_str(), 0), 0);
        EXPECT_EQ(GetInitSettingBool(c.section, c.key, c.file->c_str(), 1), 1);
    }
    // A read that misses must leave the folder as it was.
    EXPECT_FALSE(fs::exists(missingFile)) << "reading must not create the file";
    // An empty file name and a null one both give back the caller's default.
    EXPECT_EQ(GetStr("System", "Log Event", "", "d"), "d");
    EXPECT_EQ(GetInitSettingBool("System", "Log Event", nullptr, 1), 1);
}

// A hand-edited file: reads match names loosely, and writes touch only the lines they change or
// add, keeping comments, spacing, CR LF ends and repeated sections.
TEST(IniSettings, HandWrittenFileKeepsEverythingElse) {
    testsupport::TempDir dir;
    const std::string file = dir.File("hand.ini");
    // CR LF line ends, comments, odd spacing and letter case, a repeated key, no final EOL.
    WriteFile(file,
              "; Quillon settings\r\n"
              "[System]\r\n"
              "# edited by hand\r\n"
              "log event = 0\r\n"
              "Load on Startup=yes\r\n"
              "\r\n"
              "[ Other ]\r\n"
              "Name = x ; not a comment\r\n"
              "Name=second\r\n"
              "[System]\r\n"
              "Tail=1");
    // "SYSTEM" finds "[System]" and "Log Event" finds "log event = 0": section and key names
    // compare without letter case, with blanks around '=' trimmed.
    EXPECT_EQ(GetInitSettingBool("SYSTEM", "Log Event", file.c_str(), 1), 0);
    EXPECT_EQ(GetInitSettingBool("System", "load on startup", file.c_str(), 0), 1);
    // A ';' after a value is part of the value, and of the two "Name" keys the first one is read.
    EXPECT_EQ(GetStr("Other", "Name", file), "x ; not a comment");  // first one wins
    // "Tail" sits in the second "[System]" block and has no final line end, yet it is still found.
    EXPECT_EQ(GetStr("System", "Tail", file), "1");

    // The expected text shows how: the existing key is rewritten in its own spelling with the
    // blanks around '=' dropped, the new key goes after the last key of the first [System] block,
    // the missing final CR LF is added, and the new section follows after a blank line, all in CR
    // LF.
    ASSERT_EQ(SetInitSettingBool("System", "Log Event", 1, file.c_str()), 1);
    ASSERT_EQ(SetInitSettingStr("System", "New Key", "v", file.c_str()), 1);
    ASSERT_EQ(SetInitSettingStr("Security", "Password", "P", file.c_str()), 1);
    EXPECT_EQ(ReadFile(file),
              "; Quillon settings\r\n"
              "[System]\r\n"
              "# edited by hand\r\n"
              "log event=1\r\n"
              "Load on Startup=yes\r\n"
              "New Key=v\r\n"
              "\r\n"
              "[ Other ]\r\n"
              "Name = x ; not a comment\r\n"
              "Name=second\r\n"
              "[System]\r\n"
              "Tail=1\r\n"
              "\r\n"
              "[Security]\r\n"
              "Password=P\r\n");
}

// Only the recognised words and digits count as flags; any other text, such as "2", "on" or "1 ;
// on", yields the caller's default, so it gives 0 with default 0 and 1 with default 1.
TEST(IniSettings, FlagsAreReadLeniently) {
    testsupport::TempDir dir;
    const std::string file = dir.File("flags.ini");
    struct Case { const char* stored; int whenDefaultFalse; int whenDefaultTrue; };
    const Case cases[] = {
        {"1", 1, 1},     {"0", 0, 0},    {"TRUE", 1, 1}, {"False", 0, 0}, {"yes", 1, 1},
        {"NO", 0, 0},    {"2", 0, 1},    {"", 0, 1},     {"on", 0, 1},    {"1 ; on", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stored \"") + c.stored + "\"");
        // The raw text is stored with the string writer, so the flag reader sees exactly the
        // case's text.
        ASSERT_EQ(SetInitSettingStr("S", "Flag", c.stored, file.c_str()), 1);
        EXPECT_EQ(GetInitSettingBool("S", "Flag", file.c_str(), 0), c.whenDefaultFalse);
        EXPECT_EQ(GetInitSettingBool("S", "Flag", file.c_str(), 1), c.whenDefaultTrue);
    }
}

// Values with blanks at either end, quotes, '=', ';', brackets or no text at all must read back
// unchanged, while names and values that cannot be kept on one line of the format are refused
// without touching the file.
TEST(IniSettings, AwkwardValuesSurviveAndUnstorableOnesAreRefused) {
    testsupport::TempDir dir;
    const std::string file = dir.File("v.ini");
    for (const char* value : {"  padded  ", "\"quoted\"", "a=b", "; not a comment", "",
                              "\"", "x\"y", "[Looks like a section]", "caf\xC3\xA9"}) {
        SCOPED_TRACE(std::string("value [") + value + "]");
        ASSERT_EQ(SetInitSettingStr("S", "Key", value, file.c_str()), 1);
        // The fallback "default" lets a stored empty value be told apart from a missing key.
        EXPECT_EQ(GetStr("S", "Key", file, "default"), value);
    }

    // The file's text before the refusals, so they can be shown to change nothing.
    const std::string before = ReadFile(file);
    struct Bad { const char* section; const char* key; const char* value; };
    // Refused: a line break in a value, ']' in a section, '=' in a key, empty or blank names, keys
    // starting with '[' or ';', and a null section.
    const Bad refused[] = {
        {"S", "Key", "two\nlines"}, {"S", "Key", "cr\rhere"}, {"S]x", "Key", "v"},
        {"S", "k=v", "v"},          {"S", "", "v"},           {"", "Key", "v"},
        {"S", "  ", "v"},           {"S", "[Key", "v"},       {"S", ";Key", "v"},
        {nullptr, "Key", "v"},
    };
    for (const Bad& b : refused) {
        // The null section is replaced by "(null)" because a std::string cannot be built from a
        // null pointer.
        SCOPED_TRACE(std::string(b.section ? b.section : "(null)") + "/" + b.key + "=" + b.value);
        EXPECT_EQ(SetInitSettingStr(b.section, b.key, b.value, file.c_str()), 0);
    }
    EXPECT_EQ(ReadFile(file), before);
    // A file in a folder that does not exist is refused with 0.
    EXPECT_EQ(SetInitSettingStr("S", "Key", "v", dir.File("no/such/folder.ini").c_str()), 0);
}

// Four threads each write 25 keys of their own into one file; a writer that read the file and then
// wrote back its own copy over another's update would lose keys, so all 100 must be readable
// afterwards.
TEST(IniSettings, ConcurrentWritersLoseNoUpdate) {
    testsupport::TempDir dir;
    const std::string file = dir.File("busy.ini");
    constexpr int kThreads = 4, kKeys = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                const std::string key = "Key " + std::to_string(t) + "-" + std::to_string(k);
                // Even threads write to "Even" and odd ones to "Odd", so two threads share each
                // section as well as the file.
                SetInitSettingStr(t % 2 ? "Odd" : "Even", key.c_str(), key.c_str(), file.c_str());
            }
        });
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "Key " + std::to_string(t) + "-" + std::to_string(k);
            // Each key's value is its own name, so one string checks both.
            EXPECT_EQ(GetStr(t % 2 ? "Odd" : "Even", key.c_str(), file), key);
        }
    // Nothing but the file itself is left in the folder (no temporary files).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// Writing through a symbolic link must update the target, keep the link a link and keep the
// target's mode 0600.
TEST(IniSettings, ReplacingKeepsPermissionsAndSymbolicLinks) {
    testsupport::TempDir dir;
    const std::string real = dir.File("real.ini"), link = dir.File("link.ini");
    WriteFile(real, "[S]\nA=1\n");
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);

    ASSERT_EQ(SetInitSettingStr("S", "B", "2", link.c_str()), 1);
    EXPECT_TRUE(fs::is_symlink(link));
    // The new key is appended to the target's [S] section.
    EXPECT_EQ(ReadFile(real), "[S]\nA=1\nB=2\n");
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    // The 0777 mask keeps only the permission bits, dropping the file-type bits of st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The INI file holds the enciphered settings password and the logs what the channels
// did: new ones are the owner's alone, whatever the umask; a mode the operator chose stays.
TEST(SecretFiles, NewOnesAreOwnerOnlyAndExistingOnesKeepTheirMode) {
    testsupport::TempDir dir;
    // A umask of 022 would give new files 0644, so a result of 0600 shows the writers set the mode
    // themselves.
    const mode_t oldMask = umask(022);
    const struct {
        const char* name;
        // Each writer takes a path and returns the library's success flag, so one loop covers the
        // INI writer and the log writer.
        int (*write)(const char* file);
    } writers[] = {
        {"settings.ini", [](const char* file) { return SetInitSettingStr("Security", "Password", "x", file); }},
        {"channel.log", [](const char* file) { return AddLog("line", file); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const std::string fresh = dir.File(std::string("new-") + w.name);
        const std::string kept = dir.File(std::string("kept-") + w.name);
        // The kept file exists beforehand with mode 0640, standing for a mode the operator chose.
        WriteFile(kept, "");
        ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
        // The first round creates the fresh file and the second rewrites both, so the modes are
        // checked on creation and on a later write.
        for (int round = 0; round < 2; ++round) {  // created, then written again
            ASSERT_EQ(w.write(fresh.c_str()), 1);
            ASSERT_EQ(w.write(kept.c_str()), 1);
            struct stat st {};
            ASSERT_EQ(stat(fresh.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            ASSERT_EQ(stat(kept.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
    }
    umask(oldMask);
}

// With the home variable unset, a bare name must resolve to the running executable's folder, found
// here through /proc/self/exe.
TEST(IniSettings, BareNameWithoutHomeGoesNextToTheExecutable) {
    testsupport::ScopedEnv home("QUILLON_HOME", nullptr);
    // The process id in the name keeps concurrent runs from sharing one file in the executable's
    // folder.
    const std::string name = "tvGeneral-test-" + std::to_string(getpid()) + ".ini";
    const fs::path expected = fs::read_symlink("/proc/self/exe").parent_path() / name;
    ASSERT_EQ(SetInitSettingStr("S", "K", "v", name.c_str()), 1);
    EXPECT_TRUE(fs::exists(expected));
    EXPECT_EQ(GetStr("S", "K", name), "v");
    // The file lies outside any temporary folder, so it is removed by hand.
    fs::remove(expected);
}

}  // namespace
