// What the rule editor offers while typing: the names of the rule functions and of the
// engine's standard functions that start with the word typed (letter case ignored), and
// after an opening parenthesis the declaration of the function before it. Fed from the
// table of rule functions and the engine's catalogue; one instance per lexer.
#pragma once

#include <Qsci/qsciabstractapis.h>

#include <QMap>
#include <QString>
#include <QStringList>

namespace quillon {

class RuleApis : public QsciAbstractAPIs {
    Q_OBJECT
public:
    // `lexer` becomes the parent.
    explicit RuleApis(QsciLexer* lexer);

    void updateAutoCompletionList(const QStringList& context, QStringList& list) override;
    QStringList callTips(const QStringList& context, int commas, QsciScintilla::CallTipsStyle style,
                         QList<int>& shifts) override;

    // The declarations known for `name` (letter case ignored).
    QStringList Declarations(const QString& name) const;

private:
    // Lower-case name -> (name as written, declarations); sorted by the key.
    struct Entry {
        QString name;
        QStringList declarations;
    };
    QMap<QString, Entry> entries_;
};

}  // namespace quillon
