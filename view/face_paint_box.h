#pragma once
// TFacePaintBox: the face view's drawing surface on the Face sheet. It paints the cached
// picture that the face view painter prepares; until a picture exists it shows the plain
// button-face background.
//
// Requires: a QApplication.
// Ensures: painting never reads data of the workbench; SetPicture copies what it is given.

#include <QImage>
#include <QWidget>

class TFacePaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TFacePaintBox(QWidget* parent = nullptr);

    // The picture to show, stretched to drawWidth x drawHeight from the top left corner.
    void SetPicture(const QImage& picture, int drawWidth, int drawHeight);
    void ClearPicture();
    const QImage& Picture() const { return Image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Image;
    int DrawWidth = 0;
    int DrawHeight = 0;
};
