#pragma once
// A picture on a window, as large as the picture, whose bottom-left pixel's colour is not drawn
// (the window beneath shows through). It takes left presses and does nothing with them, so a
// press on it neither clicks what lies beneath nor moves the window.

#include <QPixmap>
#include <QWidget>

class TImage : public QWidget {
public:
    TImage(const QImage &picture, QPoint position, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_picture;
};
