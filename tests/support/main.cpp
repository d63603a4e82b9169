// Test main shared by every test program: a widgets application on the offscreen
// platform (GUI tests need one, logic tests do not mind it) and a suite root of its own
// for the whole run, so that no test sees the developer's real files.
#include "support/TemporarySuiteRoot.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    test_support::TemporarySuiteRoot suiteRoot;
    return RUN_ALL_TESTS();
}
