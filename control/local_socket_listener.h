#pragma once
// A listening local stream socket (a Unix domain socket) at a path, owned with its descriptor.
// Connections are taken as they come, from the event loop of the thread that owns the object,
// and handed on as descriptors, non-blocking and closed on exec; whoever takes one owns it. The
// system queues up to SOMAXCONN connections that have not been taken yet.
//
// When the process has no descriptor left for a connection, taking connections pauses (they
// wait in the system's queue) until descriptorFreed() says that one may be free, or, since a
// descriptor may come free anywhere in the process, until RetryInterval has passed. The owner
// can also pause taking them for reasons of its own (setAccepting).
//
// The socket file is the listener's own: it is removed when the listener closes only while it
// is still the file the listener made (the same device and inode), never one put in its place.

#include "control/control_failure.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class QSocketNotifier;

class LocalSocketListener : public QObject {
    Q_OBJECT
public:
    explicit LocalSocketListener(QObject *parent = nullptr);
    // Closes the socket and removes its file.
    ~LocalSocketListener() override;

    // Listens at path, taking the place of a socket file left there. Returns why it does not,
    // in one line; none when it listens.
    std::optional<ControlFailure> listen(const QString &path);
    bool isListening() const { return m_descriptor != -1; }
    // Stops listening and removes the socket file, if it is still the one made.
    void close();

    static constexpr std::chrono::milliseconds RetryInterval{250};
    // A descriptor may have come free (an accepted connection closed): takes connections again
    // if the process had run out of them.
    void descriptorFreed();
    // Whether the owner wants connections taken now; on until set.
    void setAccepting(bool wanted);
    // Whether connections are taken now, or wait in the system's queue.
    bool isAccepting() const;

Q_SIGNALS:
    // A new connection's descriptor, now the receiver's to close.
    void connectionAccepted(qintptr descriptor);

private:
    void acceptConnections();
    void updateNotifier();

    int m_descriptor = -1;
    QString m_path;
    // The socket file made, as the system knows it.
    quint64 m_fileDevice = 0;
    quint64 m_fileInode = 0;
    QSocketNotifier *m_notifier = nullptr;
    bool m_acceptingWanted = true;
    bool m_outOfDescriptors = false;
    QTimer m_retryTimer;
};
