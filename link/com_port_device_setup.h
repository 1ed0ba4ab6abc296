#pragma once
// Opening the serial device and putting its line into the state the port component promises.

#include <QtGlobal>

class QSerialPort;
class QString;

// Opens deviceName read/write for exclusive use and applies 115200 bit/s, 8N1, no flow control,
// DTR and RTS off, raw bytes, reads that return at once; readBufferSize bounds the bytes
// QSerialPort holds for the reader. On return all of it is in force on the device. Throws EComPort
// (Open or SetLineState); the device is then closed again.
void openComPortDevice(QSerialPort &serial, const QString &deviceName, qint64 readBufferSize);
