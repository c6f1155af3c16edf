// The table of command-line tools the program entry offers. A module adds its tool with
// one entry here (and links its library into `quillon`, app/CMakeLists.txt), e.g.
//     {"--check-rule", "FILE", 1, "compiles a rule and reports the result", &RunCheckRule},
#include "CommandLineTool.h"
#include "InitHome.h"
#include "InstanceClient.h"
#include "RuleTools.h"
#include "VersionText.h"

namespace quillon {

const std::vector<CommandLineTool>& CommandLineTools() {
    static const std::vector<CommandLineTool> tools = {
        {"--check-rule", "FILE", 1, "compiles a rule and reports the result", &RunCheckRule},
        {"--dry-run", "RULE INPUT", 2, "runs a rule over a file and prints what it would save", &RunDryRun},
        {"--init-home", "[--demo]", 0, "makes the home's settings database (--demo: with the demo channel)",
         &RunInitHome, 1},
        {"--version", "", 0, "the versions of the program, Qt and the database clients", &RunVersion},
        {"--status", "[--json]", 0, "prints the state of the running instance's channels", &RunStatus, 1},
    };
    return tools;
}

}  // namespace quillon
