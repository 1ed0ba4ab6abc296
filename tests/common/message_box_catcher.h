#pragma once
// Answers the program's message boxes while a test runs and records what they showed, so that
// failures can be checked through the real failure display. A box is noticed as it is shown and
// answered with OK from inside its own event loop, as a user would.

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

struct CaughtMessageBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString detail;  // the informative text beneath the message
    // How the labels show their texts: Qt::PlainText shows markup as it is written.
    Qt::TextFormat textFormat = Qt::AutoText;
    Qt::TextFormat detailFormat = Qt::AutoText;
    // The detail's lines as its label lays them out on the screen, once the box is shown.
    QStringList detailLinesShown;
};

class MessageBoxCatcher : public QObject {
public:
    MessageBoxCatcher();
    ~MessageBoxCatcher() override;
    MessageBoxCatcher(const MessageBoxCatcher &) = delete;
    MessageBoxCatcher &operator=(const MessageBoxCatcher &) = delete;

    const QList<CaughtMessageBox> &boxes() const { return m_boxes; }
    QStringList texts() const;
    void clear() { m_boxes.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<CaughtMessageBox> m_boxes;
};
