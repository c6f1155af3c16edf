// The dialog tests run in one process on the offscreen platform, with a temporary program
// folder holding the animation and the sample rules folder, and the two family libraries
// the dialogs call (message boxes, connections).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DialogTestKit.h"
#include "TestSupport.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"

namespace fs = std::filesystem;

namespace dlgtest {
namespace {
testsupport::TempDir* folder = nullptr;
}

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface != nullptr ? iface->text(QAccessible::Name) : QString("<none>");
}

std::string ProgramFolder() { return folder->Path(); }

}  // namespace dlgtest

int main(int argc, char** argv) {
    testsupport::TempDir folder;
    dlgtest::folder = &folder;
    setenv("QUILLON_HOME", folder.Path().c_str(), 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);

    fs::copy_file(testsupport::BuildDir() + "/Server.gif", folder.File("Server.gif"));
    fs::create_directory(folder.File("rules"));
    for (const char* name : {"basic.arb", "cpp.arc", "pascal.arp", "notes.txt"})
        std::ofstream(folder.File("rules/") + name) << "// " << name << "\n";

    if (!tvDa::Bind() || !tvGn::Bind()) {
        std::fprintf(stderr, "the family libraries are not built\n");
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    tvGn::Release();
    tvDa::Release();
    return status;
}
