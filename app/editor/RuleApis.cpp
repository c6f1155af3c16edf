/*
 * Builds the completion and call-tip data once, in the constructor, into a map keyed by
 * lower-cased name. updateAutoCompletionList walks the map from the typed prefix, while callTips
 * and Declarations look a name up directly. A name can gather several declarations, kept in the
 * order they were added and without duplicates.
 */
#include "RuleApis.h"

#include "GlobalUnit.h"
#include "RuleFunctions.h"
#include "Script.h"

namespace quillon {

RuleApis::RuleApis(QsciLexer* lexer) : QsciAbstractAPIs(lexer) {
    auto add = [this](const std::string& name, const std::string& declaration) {
        const QString qname = QString::fromStdString(name);
        Entry& entry = entries_[qname.toLower()];
        // The first spelling added for a name is the one offered in completion lists.
        if (entry.name.isEmpty()) entry.name = qname;
        const QString decl = QString::fromStdString(declaration);
        if (!entry.declarations.contains(decl)) entry.declarations << decl;
    };
    // The rule functions hide standard functions of the same name, as they do in a rule.
    for (const RuleFunction& f : RuleFunctions()) add(f.name, f.declaration);
    for (const quillon::script::CatalogueEntry& e :
         quillon::script::unitCatalogue(quillon::script::GlobalUnit::standard())) {
        // A standard function is skipped when a rule function already holds its lower-cased name,
        // so its declarations never join the rule function's.
        if (e.kind != "function" || entries_.contains(QString::fromStdString(e.name).toLower())) continue;
        add(e.name, e.declaration);
    }
}

void RuleApis::updateAutoCompletionList(const QStringList& context, QStringList& list) {
    if (context.isEmpty()) return;
    const QString prefix = context.last().toLower();
    if (prefix.isEmpty()) return;
    // lowerBound finds the first key not below the prefix. Because the map is sorted, every key
    // starting with the prefix follows in a row. For example, with keys "ab", "ac" and "b", the
    // prefix "a" yields the first two and stops at "b".
    for (auto it = entries_.lowerBound(prefix); it != entries_.end() && it.key().startsWith(prefix); ++it)
        list << it->name;
}

QStringList RuleApis::callTips(const QStringList& context, int, QsciScintilla::CallTipsStyle, QList<int>& shifts) {
    // The last word is always empty; the one before it is the function's name.
    if (context.size() < 2) return {};
    const QStringList tips = Declarations(context[context.size() - 2]);
    for (int i = 0; i < tips.size(); ++i) shifts << 0;
    return tips;
}

QStringList RuleApis::Declarations(const QString& name) const {
    auto it = entries_.find(name.toLower());
    return it == entries_.end() ? QStringList() : it->declarations;
}

}  // namespace quillon
