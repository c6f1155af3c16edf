/*
 * Binds the two family libraries once for the whole test run through a global gtest environment
 * and releases them again in reverse order afterwards. It also provides the path and rule-running
 * helpers that the rule tests share. RunRule selects the syntax and compiles once, then executes
 * the already compiled rule for each line.
 */
#include "RulesKit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"

using namespace quillon;

namespace testsupport {
namespace {

// The rule functions reach libtvGeneral.so and libtvDataAccess.so through their bindings,
// as the program does after start-up.
class FamilyLibraries : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(tvGn::Bind()) << tvGn::kFileName;
        ASSERT_TRUE(tvDa::Bind()) << tvDa::kFileName;
    }
    // Releases in the reverse order of SetUp, so tvGn is released only after tvDa, which was bound
    // after it.
    void TearDown() override {
        tvDa::Release();
        tvGn::Release();
    }
};

// Registering at namespace scope makes gtest run SetUp before the first test and TearDown after
// the last; gtest takes ownership of the environment object.
[[maybe_unused]] testing::Environment* const kLibraries = testing::AddGlobalTestEnvironment(new FamilyLibraries);

}  // namespace

std::string SourceFile(const std::string& relative) { return testsupport::SourceDir() + "/" + relative; }

void RunRule(TdmScriptExecutor& executor, const std::string& syntax, const std::string& rule,
             const std::vector<std::string>& lines) {
    ASSERT_TRUE(executor.SetSyntaxType(syntax));
    const Status compiled = executor.Compile(rule);
    ASSERT_TRUE(compiled.Ok()) << compiled.text << " at " << compiled.line << ":" << compiled.character;
    for (const std::string& text : lines) {
        // false runs the rule compiled above instead of compiling it again, so state declared by
        // the rule carries from one line to the next.
        const Status ran = executor.Execute(rule, text, false);
        ASSERT_TRUE(ran.Ok()) << ran.Located();
    }
}

}  // namespace testsupport
