#pragma once
// The main function of a test of the program's windows: the tests run inside the program's own
// application object, titled as the program titles it, with a settings file of their own.

#include "app/application.h"
#include "program_fixture.h"

#include <QTest>

#define KALVENTO_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TApplication application(argc, argv);                                                      \
        application.SetTitle(ProgramTitle.toString());                                             \
        ProgramFixture::handInSettingsPath();                                                      \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
