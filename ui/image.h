#pragma once
// A picture on a window, as large as the picture, whose bottom-left pixel's colour is not drawn
// (the window beneath shows through). It takes left presses and does nothing with them, so a
// press on it neither clicks what lies beneath nor moves the window.
//
// Like the window's skin it keeps its size in layout pixels and is drawn with the drawing made
// for the screen's density; each drawing leaves out the colour of its own bottom-left pixel.

#include "ui/skin_pictures.h"

#include <QImage>
#include <QWidget>

class TImage : public QWidget {
public:
    TImage(const SkinPicture &picture, QPoint position, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SkinPicture m_picture;  // with the transparent colour left out
    QImage m_shown;         // m_picture at the density it was last painted at
};
