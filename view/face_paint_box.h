#pragma once
// TFacePaintBox: a drawing surface that shows a cached picture. The face view and the Demo
// sheet's verdict panel use it: the picture is stretched to drawWidth x drawHeight from the
// top left corner over the plain button-face background. Dots (the weight-noise plot) are
// drawn on top in white until the next picture is set.
//
// Requires: a QApplication.
// Ensures: painting never reads data of the workbench; SetPicture copies what it is given.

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
    // White dots over the picture, until the next SetPicture.
    void SetDots(std::vector<QPoint> dots);
    const std::vector<QPoint>& Dots() const { return DotList; }
    // What the box shows now, at its own size (for tests and screenshots).
    QImage Rendered();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Render(QPainter& painter);
    QImage Image;
    int DrawWidth = 0;
    int DrawHeight = 0;
    std::vector<QPoint> DotList;
};
