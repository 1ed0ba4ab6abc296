#include "app/application.h"
#include "app/command_line.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/skin_pictures.h"

#include <QIcon>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (const auto answer = CommandLine::answer(argc, argv)) {
        std::fwrite(answer->constData(), 1, size_t(answer->size()), stdout);
        return 0;
    }
    TApplication::InstallTerminationHandlers();
    TApplication::PreferX11OnWayland();
    TApplication application(argc, argv);
    application.SetTitle(ProgramTitle.toString());
    application.setDesktopFileName(QStringLiteral(KALVENTO_APP_ID));
    application.SetIcon(SkinPictures::applicationIcon());
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    application.Run();
    return 0;
}
