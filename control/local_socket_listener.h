#pragma once
// A listening local stream socket (a Unix domain socket) at a path, owned with its descriptor.
// Connections are taken as they come, from the event loop of the thread that owns the object,
// and handed on as descriptors, non-blocking and closed on exec; whoever takes one owns it. The
// system queues up to SOMAXCONN connections that have not been taken yet.
//
// When the process has no descriptor left for a connection, taking connections pauses (they
// wait in the system's queue) until resumeAccepting().

#include <QObject>
#include <QString>

class QSocketNotifier;

class LocalSocketListener : public QObject {
    Q_OBJECT
public:
    explicit LocalSocketListener(QObject *parent = nullptr);
    // Closes the socket and removes its file.
    ~LocalSocketListener() override;

    // Listens at path, taking the place of a socket file left there. Returns why it does not,
    // in one line; empty when it listens.
    QString listen(const QString &path);
    bool isListening() const { return m_descriptor != -1; }
    // Stops listening and removes the socket file.
    void close();

    // Takes connections again after the process ran out of descriptors.
    void resumeAccepting();

Q_SIGNALS:
    // A new connection's descriptor, now the receiver's to close.
    void connectionAccepted(qintptr descriptor);

private:
    void acceptConnections();

    int m_descriptor = -1;
    QString m_path;
    QSocketNotifier *m_notifier = nullptr;
};
