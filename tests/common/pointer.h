#pragma once
// Mouse gestures for widget tests, at fixed screen points as a real pointer makes them, whatever
// the window under the pointer does meanwhile.

#include <QTest>
#include <QWidget>

// A double-click as the window system delivers it: press, release, double-click, release.
inline void doubleClickWidget(QWidget *widget, QPoint at)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// Presses the left button at from, moves by the given distance in two steps, and releases.
inline void dragWidget(QWidget *widget, QPoint from, QPoint by)
{
    const QPoint start = widget->mapToGlobal(from);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, widget->mapFromGlobal(start + by / 2));
    QTest::mouseMove(widget, widget->mapFromGlobal(start + by));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->mapFromGlobal(start + by));
}
