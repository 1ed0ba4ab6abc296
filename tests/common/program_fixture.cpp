/*
 * Gives a test the program's windows and a settings file of its own. All settings helpers share
 * one path: a function-static QTemporaryDir made on the first call and kept for the whole process.
 * Writing and removing first restore owner read-write, so they work after writeProtectSettings.
 * The other helpers drive and inspect Form1's widgets, and creation and destruction go through
 * Application.
 */
#include "program_fixture.h"

#include "app/application.h"
#include "app/settings_file.h"
#include "ui/cool_button.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/image.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace ProgramFixture {

void handInSettingsPath()
{
    SettingsFile::usePath(settingsPath());
}

QString settingsPath()
{
    // Made on first use and removed when the process exits, so every call names the same folder.
    static const QTemporaryDir folder;
    if (!folder.isValid())
        qFatal("cannot create a temporary folder for the settings file");
    return folder.filePath(u"kalvento.ini"_s);
}

void writeSettings(const QByteArray &text)
{
    QFile file(settingsPath());
    // Undoes a previous writeProtectSettings, so the open for writing is not refused.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(settingsPath()));
}

QByteArray readSettings()
{
    QFile file(settingsPath());
    // A missing or unreadable file reads as empty.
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

void clickKeyArea(int number)
{
    // Areas are numbered from 1, while CoolButtons is indexed from 0.
    TCoolButton *area = Form1->CoolButtons[number - 1];
    QTest::mouseClick(area, Qt::LeftButton, {}, area->rect().center());
}

bool displayShowsOpen()
{
    return Form1->open1->text() == u"Close PORT"_s && Form1->Image1->isVisibleTo(Form1)
        && !Form1->Image2->isVisibleTo(Form1);
}

bool displayShowsClosed()
{
    return Form1->open1->text() == u"Open PORT"_s && !Form1->Image1->isVisibleTo(Form1)
        && Form1->Image2->isVisibleTo(Form1);
}

QByteArray keyFrame(quint8 code)
{
    return QByteArray("\x55\x08", 2) + char(code);
}

QByteArray keyFrames(QByteArrayView codes)
{
    QByteArray frames;
    // Each byte is one code: "\x0a\x0b" gives two frames, six bytes.
    for (const char code : codes)
        frames += keyFrame(quint8(code));
    return frames;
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
