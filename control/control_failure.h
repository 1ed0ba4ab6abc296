#pragma once
// Why something asked of the remote control was not done (a request's action, listening at its
// socket), in the one line its client or the user reads. Whatever can fail returns
// std::optional<ControlFailure>: it holds one only when the thing failed, so that no text, empty
// or not, passes for success.

#include <QString>

#include <utility>

class ControlFailure {
public:
    explicit ControlFailure(QString text)
        : m_text(std::move(text))
    {
    }

    const QString &text() const { return m_text; }

private:
    QString m_text;
};
