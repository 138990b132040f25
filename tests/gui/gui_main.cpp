// The window tests need one application object for the whole run, the program's own; without a
// display they use Qt's offscreen platform.
#include <gtest/gtest.h>

#include "app/application.h"

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
