// The options of Quillon.ini, one row each. Everything else is made from these rows: the
// struct SystemOptions, the reading and writing of the file (OptionsIni.h), the Settings
// page's controls (OptionControls in the window), the reload's list of changes, and the
// options' part of the manual page and of docs/options.md (OptionDocs.h). A new option is
// one row here, plus the code that uses its member.
//
// ROW(Member, Type, Kind, Section, Key, Default, Range, Reload, Needs, Page, Help):
//   Member, Type  the field of SystemOptions and its C++ type; Default its initial value
//   Kind          what the value is (OptionKind): how it is parsed, shown and documented
//   Section, Key  where it stands in Quillon.ini, spelt as the file has it
//   Range         Range(lowest, highest, unit) for numbers, Choices({...}) for a choice,
//                 NoRange otherwise
//   Reload        what a reload does with a changed value (OptionReload)
//   Needs         the key of a flag of the same section without which this option has no effect, or nullptr:
//                 a flag is saved off while the flag it needs is off, and its box is
//                 enabled only while that one is ticked
//   Page          its control on the Settings page (Page(...)), or NoPage: kept in the
//                 file only
//   Help          one line; more lines after a "\n" where needed
#pragma once

#include "OptionKinds.h"
#include "TextLineReader.h"

// clang-format off
#define QUILLON_OPTION_ROWS(ROW)                                                                                     \
    ROW(LoadOnStartup, bool, Flag, "System", "Load on Windows startup", false, NoRange, AtSave, nullptr,             \
        Page("cbxLoadOnStartup", "&Load on Windows startup", Hidden),                                                \
        "Starts the program when the user logs in to the desktop.\n"                                                \
        "Every save from the Settings page writes or removes the XDG autostart entry to match.")                     \
    ROW(LogEventsToFile, bool, Flag, "System", "Log Event", false, NoRange, AtOnce, nullptr,                         \
        Page("cbxLogEvent", "Lo&g events into log file"),                                                            \
        "Also writes every monitor line to Quillon.log in the home.")                                                \
    ROW(HideOnStartup, bool, Flag, "System", "Load on Startup", false, NoRange, NextStart, nullptr,                  \
        Page("cbxHideOnStartup", "&Hide on Startup"),                                                                \
        "The window hides itself at start; the notification icon brings it back.")                                   \
    ROW(CommitPerFile, bool, Flag, "System", "Commit per file", false, NoRange, RestartsChannels, nullptr,           \
        Page("cbxCommitPerFile", "Commit each file as one &transaction"),                                            \
        "Each file's rows are one transaction, committed after its last line and before the file is moved.\n"       \
        "A failed file, a stop in the middle of a file and a crash leave none of its rows. Off: every row is "       \
        "committed as SaveResult inserts it.")                                                                       \
    ROW(UseLoadLedger, bool, Flag, "System", "Load ledger", false, NoRange, RestartsChannels, "Commit per file",     \
        Page("cbxLoadLedger", "Record loaded files in the &repository", Visible,                                     \
             "Each file is entered in table QUILLON_LOADED_FILE with its rows and never loaded twice; needs "        \
             "\"Commit each file as one transaction\""),                                                             \
        "Each file is loaded once: it is entered in the repository's table QUILLON_LOADED_FILE with its rows.\n"     \
        "It needs \"Commit per file\": a file that sets it without that option is read as both on, and the "        \
        "monitor says so.")                                                                                          \
    ROW(BatchRows, bool, Flag, "System", "Batch rows", false, NoRange, RestartsChannels, "Commit per file",          \
        Page("cbxBatchRows", "Send rows in &batches", Visible,                                                       \
             "Needs \"Commit each file as one transaction\"; a row the repository refuses fails its whole file"),   \
        "A file's rows go to the server in batches instead of one by one; a refused batch fails the file.\n"        \
        "It needs \"Commit per file\"; without it rows go one at a time and the monitor says so.")                  \
    ROW(MaxLineLength, uint64_t, Integer, "System", "Max line length", kDefaultMaxLineLength,                        \
        Range(0, 999999999999999999, "bytes"), RestartsChannels, nullptr, NoPage,                                   \
        "A longer line fails its file without being held in memory; 0: no limit.")                                  \
    ROW(FailedFolder, std::string, Folder, "System", "Failed folder", "", NoRange, RestartsChannels, nullptr,        \
        Page("edtFailedFolder", "Move failed files to:", Visible, "Empty: a failed file stops every channel",       \
             "Failed files folder"),                                                                                 \
        "A failed file goes to <folder>/<channel>/ beside a .reason file, and its channel goes on.\n"               \
        "This holds for a file that fails for a reason of its own (a rule error, an unreadable file, a line over "   \
        "the length limit). Empty: a failed file stops every channel.")                                             \
    ROW(MetricsAddress, std::string, Address, "System", "Metrics address", "", NoRange, AtOnce, nullptr, NoPage,     \
        "Serves /metrics (Prometheus) and /health over HTTP there; empty: not served.\n"                            \
        "The address is host:port, [v6 address]:port or a bare port (loopback). The pages ask for no password: "     \
        "keep the address on loopback unless the network may see channel names and error texts.")                   \
    ROW(ClaimTimeoutSeconds, int64_t, Integer, "System", "Claim timeout", 300, Range(1, 86400, "seconds"), AtOnce,   \
        nullptr, NoPage,                                                                                             \
        "A loader on a shared scanned folder whose heartbeat is older is gone; others take its files back.")        \
    ROW(ProtectSettings, bool, Flag, "Security", "Protect Settings", false, NoRange, AtOnce, nullptr,                \
        Page("cbxProtectSettings", "Protect Settings:"),                                                             \
        "The Settings page asks for the settings password before it opens.")                                        \
    ROW(SettingsPassword, std::string, Password, "Security", "Password", "", NoRange, AtOnce, "Protect Settings",    \
        Page("edtPassword", "Password:"),                                                                            \
        "The settings password, stored enciphered; saved also while \"Protect Settings\" is off.")
// clang-format on
