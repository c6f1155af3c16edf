/*
 * Turns a rule file's bytes into editor text and back, keeping a RuleFileForm that records the
 * encoding, the UTF-8 mark and the first line break. DecodeRuleFile fills the form, and
 * EncodeRuleFile and LineBreakText later read it. Decoding tries a UTF-16 mark first, then UTF-8,
 * and otherwise falls back to one character per byte.
 */
#include "RuleFileText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace quillon {

namespace {

// Only the first break counts: "a\nb\r\nc" gives Lf, "a\r\nb" gives CrLf, and a lone "\r" at the
// end gives Cr.
RuleFileForm::LineBreak FirstLineBreak(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') return RuleFileForm::LineBreak::Lf;
        if (text[i] == '\r')
            return i + 1 < text.size() && text[i + 1] == '\n' ? RuleFileForm::LineBreak::CrLf
                                                               : RuleFileForm::LineBreak::Cr;
    }
    return RuleFileForm::LineBreak::CrLf;
}

}  // namespace

QString DecodeRuleFile(const QByteArray& bytes, RuleFileForm& form) {
    QString text;
    // A two-byte mark decides the encoding on its own, and the mark is cut off before decoding.
    const bool le = bytes.startsWith("\xFF\xFE");
    const bool be = bytes.startsWith("\xFE\xFF");
    if (le || be) {
        form.encoding = RuleFileForm::Encoding::Utf16;
        QStringDecoder decoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = decoder(bytes.mid(2));
    } else {
        // A UTF-8 mark is not part of the text (the channels drop it too); it is kept for
        // the file.
        form.utf8Mark = bytes.startsWith("\xEF\xBB\xBF");
        const QByteArray body = form.utf8Mark ? bytes.mid(3) : bytes;
        // Stateless: the whole body is decoded in one call, so an invalid or cut-off sequence
        // anywhere sets hasError.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decoder(body);
        if (decoder.hasError()) {
            // Not UTF-8: one character per byte, so saving gives back the same bytes.
            form.encoding = RuleFileForm::Encoding::Latin1;
            text = QString::fromLatin1(body);
        } else {
            form.encoding = RuleFileForm::Encoding::Utf8;
        }
    }
    // Clears a mark left over in a reused form, because the UTF-16 branch never sets utf8Mark.
    if (form.encoding != RuleFileForm::Encoding::Utf8) form.utf8Mark = false;
    form.lineBreak = FirstLineBreak(text);
    return text;
}

QByteArray EncodeRuleFile(const QString& text, const RuleFileForm& form) {
    switch (form.encoding) {
        case RuleFileForm::Encoding::Utf16: {
            // The output is always little-endian with FF FE, even for a file that was read
            // big-endian.
            QStringEncoder encoder(QStringConverter::Utf16LE);
            QByteArray bytes("\xFF\xFE", 2);
            bytes += QByteArray(encoder(text));
            return bytes;
        }
        case RuleFileForm::Encoding::Latin1: {
            // Characters typed beyond Latin-1 have no single byte: the file becomes UTF-8.
            bool single = true;
            // Example: "é" (U+00E9) stays the single byte E9, but one "€" (U+20AC) anywhere makes
            // the whole text UTF-8. The form is not changed, so each save checks again.
            for (QChar c : text)
                if (c.unicode() > 0xFF) single = false;
            if (single) return text.toLatin1();
            return text.toUtf8();
        }
        case RuleFileForm::Encoding::Utf8: break;
    }
    return form.utf8Mark ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : text.toUtf8();
}

QString LineBreakText(RuleFileForm::LineBreak lineBreak) {
    switch (lineBreak) {
        case RuleFileForm::LineBreak::Lf: return QStringLiteral("\n");
        case RuleFileForm::LineBreak::Cr: return QStringLiteral("\r");
        case RuleFileForm::LineBreak::CrLf: break;
    }
    return QStringLiteral("\r\n");
}

}  // namespace quillon
