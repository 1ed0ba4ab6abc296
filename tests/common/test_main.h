#pragma once
// The main function of a test of the program's windows: the tests run inside the program's own
// application object, titled as the program titles it, with a settings file of their own. The
// remote-control socket of the windows goes to a runtime folder of the test's own, so that tests
// running at the same time, and a program the user runs, do not meet there.

#include "app/application.h"
#include "program_fixture.h"

#include <QTemporaryDir>
#include <QTest>

#define KALVENTO_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        const QTemporaryDir runtimeFolder;                                                         \
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));                       \
        TApplication application(argc, argv);                                                      \
        application.SetTitle(ProgramTitle.toString());                                             \
        ProgramFixture::handInSettingsPath();                                                      \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
