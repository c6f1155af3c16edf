// The console tests' process: the application object and the program folder, prepared once.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "ConsoleKit.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (!testsupport::PrepareProgramFolder()) {
        std::fprintf(stderr, "the family libraries or the settings database are not available\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
