#pragma once
// Another user for what a test must do without root's rights: as root, the user "nobody", whose
// rights a command gets through setpriv; otherwise the test's own user, and no launcher.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

struct TestUser {
    std::optional<uid_t> uid;  // set when the test drops root's rights
    gid_t gid = 0;

    static std::optional<TestUser> find()
    {
        if (::geteuid() != 0)
            return TestUser{};
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            return std::nullopt;
        return TestUser{nobody->pw_uid, nobody->pw_gid};
    }

    // The program and its arguments that run a command as this user, replacing themselves
    // with it (so that it keeps their process id); none for the test's own user.
    QStringList launcher() const
    {
        if (!uid)
            return {};
        return {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(*uid),
                QStringLiteral("--regid=%1").arg(gid), QStringLiteral("--clear-groups"), QStringLiteral("--")};
    }

    // Makes the folder the user's own (writable) or not the user's to write.
    bool give(const QString &folder, bool writable) const
    {
        if (!uid) {
            return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                 | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther
                                                 | (writable ? QFile::WriteOwner : QFile::Permissions()));
        }
        const uid_t owner = writable ? *uid : 0;
        const gid_t group = writable ? gid : 0;
        return ::chown(QFile::encodeName(folder).constData(), owner, group) == 0;
    }

    // Makes the file the user's.
    bool own(const QString &file) const
    {
        return !uid || ::chown(QFile::encodeName(file).constData(), *uid, gid) == 0;
    }

    bool mayWrite(const QString &folder) const
    {
        const QStringList run = launcher() + QStringList{QStringLiteral("test"), QStringLiteral("-w"), folder};
        return QProcess::execute(run.first(), run.sliced(1)) == 0;
    }
};
