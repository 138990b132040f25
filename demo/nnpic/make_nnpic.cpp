// make_nnpic: draws the pictures of the two demonstrated networks, nnpic/npca.bmp (the
// recirculation network: input, hidden and output layer) and nnpic/mlp.bmp (the perceptron:
// input, hidden and output layer), as columns of circles joined by their connections, each
// layer labelled. Run at build time; the pictures are installed beside the executable.
//
// Usage: make_nnpic <directory>   (the directory is created when missing)
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>
#include <vector>

namespace {

struct Layer {
    const char* Label;
    int Circles;     // circles drawn (a column stands for the whole layer)
    bool Ellipsis;   // the column is cut: "..." between its halves
    QColor Fill;
};

QImage DrawNetwork(const char* title, const std::vector<Layer>& layers) {
    constexpr int Width = 760, Height = 420, Radius = 11, Top = 60, Bottom = 360;
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(QColor(212, 208, 200));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 8, Width, 30), Qt::AlignHCenter | Qt::AlignTop, title);

    const int columns = static_cast<int>(layers.size());
    std::vector<std::vector<QPointF>> centres(layers.size());
    for (int l = 0; l < columns; ++l) {
        const double x = 130.0 + (Width - 260.0) * l / (columns - 1);
        const int n = layers[l].Circles;
        const double step = (Bottom - Top) / static_cast<double>(n + (layers[l].Ellipsis ? 1 : 0));
        int slot = 0;
        for (int i = 0; i < n; ++i, ++slot) {
            if (layers[l].Ellipsis && i == n / 2) ++slot;   // room for the dots
            centres[l].emplace_back(x, Top + step * (slot + 0.5));
        }
    }
    // Connections first, so that the circles cover their ends.
    p.setPen(QPen(QColor(90, 90, 90), 1));
    for (int l = 0; l + 1 < columns; ++l)
        for (const QPointF& a : centres[l])
            for (const QPointF& b : centres[l + 1]) p.drawLine(a, b);
    font.setPixelSize(16);
    p.setFont(font);
    for (int l = 0; l < columns; ++l) {
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(layers[l].Fill);
        for (const QPointF& c : centres[l]) p.drawEllipse(c, Radius, Radius);
        if (layers[l].Ellipsis) {
            const QPointF mid = (centres[l][layers[l].Circles / 2 - 1] + centres[l][layers[l].Circles / 2]) / 2;
            p.setBrush(Qt::black);
            for (int k = -1; k <= 1; ++k) p.drawEllipse(mid + QPointF(0, 8.0 * k), 2, 2);
        }
        p.setPen(Qt::black);
        p.drawText(QRectF(centres[l][0].x() - 110, Bottom + 10, 220, 44), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   layers[l].Label);
    }
    return image;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_nnpic <directory>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "make_nnpic: cannot create %s\n", argv[1]);
        return 1;
    }
    const QColor input(255, 255, 255), hidden(255, 220, 120), output(150, 200, 255);
    const QImage npca = DrawNetwork("Recirculation neural network",
                                    {{"input layer (pixels)", 8, true, input},
                                     {"hidden layer (components)", 4, false, hidden},
                                     {"output layer (pixels)", 8, true, output}});
    const QImage mlp = DrawNetwork("Multilayer perceptron",
                                   {{"input layer (pixels)", 8, true, input},
                                    {"hidden layer", 5, false, hidden},
                                    {"output layer (classes)", 6, true, output}});
    if (!npca.save(dir + "/npca.bmp", "BMP") || !mlp.save(dir + "/mlp.bmp", "BMP")) {
        std::fprintf(stderr, "make_nnpic: cannot write the pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
