// A rule file as the editor reads and writes it. Rules are 8-bit text (UTF-8 here, the
// form the channels read); a file that begins with a UTF-16 mark (either byte order) is
// read as UTF-16 and written back as UTF-16 little-endian with the mark FF FE. The
// line-break convention of the file read is kept; new rules get CR LF.
#pragma once

#include <QByteArray>
#include <QString>

namespace quillon {

struct RuleFileForm {
    enum class Encoding { Utf8, Latin1, Utf16 };
    enum class LineBreak { CrLf, Lf, Cr };
    // Latin1: 8-bit bytes that are no valid UTF-8, kept byte for byte through an edit.
    Encoding encoding = Encoding::Utf8;
    bool utf8Mark = false;  // the UTF-8 file began with EF BB BF, which is written back
    LineBreak lineBreak = LineBreak::CrLf;
};

// The text of the file's bytes and the form they were in. The line breaks of `bytes` stay
// in the text as they are; the form tells the first one found (CR LF when there is none).
QString DecodeRuleFile(const QByteArray& bytes, RuleFileForm& form);

// The bytes of `text` in `form`'s encoding (the text's line breaks are written as they are).
QByteArray EncodeRuleFile(const QString& text, const RuleFileForm& form);

// The line break of the form as text.
QString LineBreakText(RuleFileForm::LineBreak lineBreak);

}  // namespace quillon
