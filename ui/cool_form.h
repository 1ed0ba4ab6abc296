#pragma once
// The skin of a borderless window: draws the window's picture at its top-left corner at the
// picture's own size, cuts the window to the picture's outline, moves the window when the left
// button is dragged on the picture, and reports double-clicks. It fills its window and lies
// beneath every other control, so a press on another control never reaches it.

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class TCoolForm : public QWidget {
    Q_OBJECT
public:
    // picture is painted as it is; the outline follows its pixels that are not background.
    TCoolForm(const QImage &picture, QRgb background, QWidget *window);

Q_SIGNALS:
    void OnDblClick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    enum class Drag { None, Pending, Manual };

    QPixmap m_picture;
    Drag m_drag = Drag::None;
    QPoint m_pressGlobal;
    QPoint m_windowAtPress;
};
