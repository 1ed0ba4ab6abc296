#include "app/application.h"
#include "ui/form1.h"
#include "ui/form2.h"

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    TApplication::PreferX11OnWayland();
    TApplication application(argc, argv);
    application.SetTitle(u"Kalvento"_s);
    application.setDesktopFileName(QStringLiteral(KALVENTO_APP_ID));
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    application.Run();
    return 0;
}
