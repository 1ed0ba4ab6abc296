#include "program_fixture.h"

#include "app/application.h"
#include "app/settings_file.h"
#include "ui/form1.h"
#include "ui/form2.h"

#include <QAction>
#include <QFile>

namespace ProgramFixture {

QString settingsPath()
{
    return SettingsFile::path();
}

void writeSettings(const QByteArray &text)
{
    QFile file(settingsPath());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(settingsPath()));
}

QByteArray readSettings()
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void removeSettings()
{
    QFile file(settingsPath());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.remove();
}

QByteArray devicesSection(std::initializer_list<std::pair<int, QString>> ports)
{
    QByteArray section = "[Devices]\n";
    for (const auto &[number, device] : ports)
        section += "COM" + QByteArray::number(number) + '=' + device.toLocal8Bit() + '\n';
    return section + '\n';
}

QString portMarks()
{
    QString marks;
    for (QAction *item : {Form1->COM11, Form1->COM21, Form1->COM31, Form1->COM41})
        marks += item->isChecked() ? u'x' : u'-';
    return marks;
}

void createForms()
{
    Application()->CreateForm(Form1);
    Application()->CreateForm(Form2);
}

void destroyForms()
{
    Application()->DestroyForms();
}

} // namespace ProgramFixture
