// The three rule syntaxes by the editor's index (0 Basic, 1 C++, 2 Pascal): the name the
// window shows (and the engine's syntax is the name + "Script") and the file extension.
#pragma once

namespace quillon {

inline constexpr int kRuleLanguages = 3;
inline constexpr const char* kRuleLanguageNames[kRuleLanguages] = {"Basic", "C++", "Pascal"};
inline constexpr const char* kRuleExtensions[kRuleLanguages] = {"arb", "arc", "arp"};

}  // namespace quillon
