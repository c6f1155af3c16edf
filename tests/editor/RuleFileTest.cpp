// Rule files as the editor reads and writes them: 8-bit text byte for byte, UTF-16 (either
// byte order) written back as UTF-16 little-endian with its mark, the line breaks kept.
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <QTest>

#include "EditorKit.h"
#include "RuleFileText.h"

using testsupport::EditorScript;
using testsupport::EditorFixture;
using testsupport::ReadFile;
using testsupport::WriteFile;
using namespace quillon;

namespace {

std::string Utf16Le(const std::u16string& text, bool mark = true) {
    std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t c : text) out += char(c & 0xFF), out += char(c >> 8);
    return out;
}

std::string Utf16Be(const std::u16string& text) {
    std::string out("\xFE\xFF", 2);
    for (char16_t c : text) out += char(c >> 8), out += char(c & 0xFF);
    return out;
}

// Opens `bytes` as `name`, types `typed` at the end (a Return as "\n") and saves.
std::string EditAndSave(EditorFixture& f, const std::string& name, const std::string& bytes, const char* typed) {
    WriteFile(f.File(name), bytes);
    EXPECT_TRUE(f.editor->LoadRule(f.File(name)));
    QsciScintilla* area = f.editor->EditArea();
    area->setCursorPosition(area->lines() - 1, area->text(area->lines() - 1).size());
    for (const char* p = typed; *p; ++p) {
        if (*p == '\n')
            QTest::keyClick(area, Qt::Key_Return);
        else
            QTest::keyClicks(area, QString(QChar(*p)));
    }
    EditorScript a;
    a.Box("ShowMsg", "OK");
    EXPECT_TRUE(f.editor->actSaveExecute());
    return ReadFile(f.File(name));
}

TEST(RuleFiles, Utf16IsReadInEitherOrderAndWrittenBackLittleEndianWithTheMark) {
    EditorFixture f;
    const std::u16string text = u"begin\r\n  LogEvent('\u00e4\u20ac');\r\nend.";
    for (const std::string& bytes : {Utf16Le(text), Utf16Be(text)}) {
        ASSERT_TRUE(f.editor->LoadRule((WriteFile(f.File("u.arp"), bytes), f.File("u.arp"))));
        EXPECT_EQ(f.editor->EditArea()->text(), QString::fromStdU16String(text));
        EXPECT_EQ(f.editor->FileForm().encoding, RuleFileForm::Encoding::Utf16);
        const std::string saved = EditAndSave(f, "u.arp", bytes, "\n// x");
        EXPECT_EQ(saved, Utf16Le(text + u"\r\n// x"));
    }
    // A new rule in a window that last read UTF-16 keeps that form.
    EditorScript a;
    a.NewScript(2);
    f.editor->actNewExecute();
    QTest::keyClicks(f.editor->EditArea(), "end.");
    a.Stop();
    EditorScript b;
    b.File("dlgSave", "new").Box("ShowMsg", "OK");
    f.editor->actSaveExecute();
    EXPECT_EQ(ReadFile(f.File("new.arp")), Utf16Le(u"end."));
}

TEST(RuleFiles, SingleByteFilesStaySingleByteAndKeepTheirLineBreaks) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"crlf.arb", "Dim a\r\nDim b", "Dim a\r\nDim b\r\n' x"},
        {"lf.arb", "Dim a\nDim b", "Dim a\nDim b\n' x"},
        {"cr.arb", "Dim a\rDim b", "Dim a\rDim b\r' x"},
        // UTF-8 stays UTF-8, and bytes that are no UTF-8 come back as they were.
        {"utf8.arb", "LogEvent \"\xC3\xA4\"\n", "LogEvent \"\xC3\xA4\"\n\n' x"},
        {"latin1.arb", "LogEvent \"\xE4\xFF\"\n", "LogEvent \"\xE4\xFF\"\n\n' x"},
        {"nobreak.arb", "Dim a", "Dim a\r\n' x"},
        {"mark.arb", "\xEF\xBB\xBF" "Dim a\n", "\xEF\xBB\xBF" "Dim a\n\n' x"},
    };
    EditorFixture f;
    for (const Case& c : cases) EXPECT_EQ(EditAndSave(f, c.name, c.bytes, "\n' x"), c.expected) << c.name;
}

TEST(RuleFiles, DecodingTellsTheForm) {
    RuleFileForm form;
    EXPECT_EQ(DecodeRuleFile(QByteArray("\xEF\xBB\xBF" "a\nb", 6), form), "a\nb");
    EXPECT_EQ(form.encoding, RuleFileForm::Encoding::Utf8);
    EXPECT_TRUE(form.utf8Mark);
    EXPECT_EQ(form.lineBreak, RuleFileForm::LineBreak::Lf);
    EXPECT_EQ(DecodeRuleFile(QByteArray(), form), "");
    EXPECT_EQ(form.lineBreak, RuleFileForm::LineBreak::CrLf);
    EXPECT_EQ(DecodeRuleFile(QByteArray("\xFF\xFE", 2), form), "");
    EXPECT_EQ(form.encoding, RuleFileForm::Encoding::Utf16);
}

}  // namespace
