// The program's start-up and its "Exit" as a process of their own, for tst_unwritable_settings,
// which runs it as another user or in a mount namespace of its own where the test itself cannot
// go. The handset and the console are created as the program creates them, with the settings
// file that KALVENTO_TEST_SETTINGS names; then "Exit" is chosen once.
//
// Prints every message box shown, one line each: "start: <text>" or "exit: <text>"; exits 0.

#include "app/application.h"
#include "app/settings_file.h"
#include "message_box_catcher.h"
#include "program_fixture.h"
#include "ui/form1.h"

#include <QAction>

#include <cstdio>

namespace {

void print(const char *when, const QStringList &texts)
{
    for (const QString &text : texts)
        std::printf("%s: %s\n", when, qPrintable(text));
}

} // namespace

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    application.SetTitle(ProgramTitle.toString());
    SettingsFile::usePath(qEnvironmentVariable("KALVENTO_TEST_SETTINGS"));
    MessageBoxCatcher catcher;

    ProgramFixture::createForms();
    print("start", catcher.texts());
    catcher.clear();
    Form1->Exit3->trigger();
    print("exit", catcher.texts());

    ProgramFixture::destroyForms();
    return 0;
}
