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

#include "DialogKit.h"
#include "ProgramHome.h"
#include "TestSupport.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"

namespace fs = std::filesystem;

namespace testsupport {
namespace {
testsupport::ProgramHome* folder = nullptr;
}

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface != nullptr ? iface->text(QAccessible::Name) : QString("<none>");
}

std::string ProgramFolder() { return folder->Home(); }

}  // namespace testsupport

int main(int argc, char** argv) {
    testsupport::ProgramHome folder;
    testsupport::folder = &folder;
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);

    folder.CopyAnimation();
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
