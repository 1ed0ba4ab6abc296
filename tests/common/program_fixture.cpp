#include "program_fixture.h"

#include "app/application.h"
#include "app/settings_file.h"
#include "ui/form1.h"
#include "ui/form2.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace ProgramFixture {

void handInSettingsPath()
{
    SettingsFile::usePath(settingsPath());
}

QString settingsPath()
{
    static const QTemporaryDir folder;
    if (!folder.isValid())
        qFatal("cannot create a temporary folder for the settings file");
    return folder.filePath(u"kalvento.ini"_s);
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

void writeProtectSettings()
{
    QFile::setPermissions(settingsPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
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
