#include "platform/ExitWait.h"

#include <gmock/gmock.h>

#include <cstdio>

#ifdef TAVO_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    // Interface tests never need a display; discovery runs without the test environment too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A driver dropped by the last test may still be disconnecting.
    if (!ExitWait::waitForAll(ExitWait::limit)) {
        std::fputs("Work on a thread of its own was still running at the end of the tests\n", stderr);
        return result == 0 ? 1 : result;
    }
    return result;
}
