#pragma once
// TFacePaintBox: a drawing surface that shows a cached picture. The face view and the Demo
// sheet's verdict panel use it: the picture is stretched to drawWidth x drawHeight from the
// top left corner over the plain button-face background. Dots (the weight-noise plot) go
// straight onto the screen, on top of the picture, and the next paint of the box (any
// repaint: exposing, resizing, a new picture) draws the picture without them.
//
// Requires: a QApplication.
// Ensures: painting never reads data of the workbench, so the box repaints from what it holds
// at any moment, a long command running or not; SetPicture copies what it is given.

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <vector>

class TFacePaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TFacePaintBox(QWidget* parent = nullptr, const char* name = "FacePaintBox");

    // The picture to show, stretched to drawWidth x drawHeight from the top left corner.
    // Clears the dots.
    void SetPicture(const QImage& picture, int drawWidth, int drawHeight);
    void ClearPicture();
    const QImage& Picture() const { return Image; }
    QSize DrawSize() const { return {DrawWidth, DrawHeight}; }
    // White dots over the picture, painted at once; the paint after that one leaves them out.
    void SetDots(std::vector<QPoint> dots);
    // The dots of the last plot (kept after they left the screen).
    const std::vector<QPoint>& Dots() const { return DotList; }
    // Whether the next paint still draws the dots (the box was not visible to paint them).
    bool DotsPending() const { return DrawDots; }
    // What a paint of the box draws now, at its own size (for tests and screenshots).
    QImage Rendered();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Render(QPainter& painter);
    QImage Image;
    int DrawWidth = 0;
    int DrawHeight = 0;
    std::vector<QPoint> DotList;
    bool DrawDots = false;
};
