#pragma once
// Starts the program's windows inside a test the way the program starts them, with a settings
// file of the test's own: kalvento.ini in a temporary folder of this run.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <initializer_list>
#include <utility>

namespace ProgramFixture {

// Hands the test's settings file to the program (SettingsFile::usePath); call once, before any
// window is created. KALVENTO_TEST_MAIN does.
void handInSettingsPath();

QString settingsPath();
void writeSettings(const QByteArray &text);
QByteArray readSettings();
void removeSettings();
// Takes the write permission away, as from a file the user may read but not change.
void writeProtectSettings();

// A device path that does not exist: its port cannot be opened.
inline constexpr char MissingDevice[] = "/nonexistent/kalvento-test-device";

// "[Devices]" naming the given ports' devices, e.g. devicesSection({{1, com1.portPath()}}).
QByteArray devicesSection(std::initializer_list<std::pair<int, QString>> ports);

// Which of COM1 to COM4 carry the check mark in the menu, as a string like "--x-".
QString portMarks();

// A user's left click in the middle of key area number (CoolButton<number>, 1 to 30).
void clickKeyArea(int number);

// Whether the handset and its menu show the port open: "Close PORT" offered, the lamp lit.
bool displayShowsOpen();
// Whether they show it closed: "Open PORT" offered, the lamp dark.
bool displayShowsClosed();

// The frame a key with this code sends: 55 08 and the code.
QByteArray keyFrame(quint8 code);
// The frames of the codes, one after the other.
QByteArray keyFrames(QByteArrayView codes);

// Creates the handset (running its creation handler) and then the console, hidden.
void createForms();
// Destroys them as the program ends: the port closes before the console goes.
void destroyForms();

} // namespace ProgramFixture
