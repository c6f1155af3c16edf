// A start whose instance name cannot be taken for a reason other than a running instance
// (a home that belongs to another user, as when an operator starts the service's program
// with the service's QUILLON_HOME under the wrong account) says that reason, and does not
// claim that another instance runs. Runs the build's program as a real process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ProgramProcess.h"
#include "TestSupport.h"

namespace {

constexpr uid_t kNobody = 65534;

TEST(InstanceRefused, AHomeOfAnotherUserIsNamedAsTheReasonNotARunningInstance) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the home to another user";
    testsupport::TempDir root;
    const std::string home = root.File("home");
    std::filesystem::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0750), 0);

    testsupport::Launch launch;
    launch.program = testsupport::BuildDir() + "/quillon";
    launch.arguments = {"--headless"};
    launch.workingFolder = root.Path();
    launch.environment = QProcessEnvironment();
    launch.environment.insert("PATH", QProcessEnvironment::systemEnvironment().value("PATH"));
    launch.environment.insert("QUILLON_HOME", QString::fromStdString(home));  // no XDG_RUNTIME_DIR
    const testsupport::Finished quillon = testsupport::RunToEnd(launch, 30000);
    const QString err = quillon.errors.join('\n');
    const QString out = quillon.output.join('\n');
    EXPECT_EQ(quillon.status, 1) << err.toStdString();
    EXPECT_TRUE(err.contains("the instance name could not be taken")) << err.toStdString();
    EXPECT_TRUE(err.contains("belongs to another user")) << err.toStdString();
    EXPECT_FALSE((err + out).contains("already running")) << err.toStdString() << out.toStdString();
}

}  // namespace
