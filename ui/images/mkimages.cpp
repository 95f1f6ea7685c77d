// Draws the program's pictures into a folder: the caption buttons "MIN", "MAX", "CLOSE" and
// "RESTORE" (31 x 30, transparent), the application logo (48 x 48), the company logo
// (144 x 39) and the About picture (500 x 238). Run by the build; the pictures become
// resources of the user interface.
#include <cstdio>
#include <functional>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor GlyphInk(40, 40, 40);
const QColor Teal(98, 155, 141);
const QColor DarkTeal(40, 92, 82);
const QColor Cream(246, 244, 232);

QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QPen glyphPen() {
    QPen pen(GlyphInk, 1.2);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Window-button glyphs: 10 x 10 strokes in the middle of 31 x 30.
void drawMin(QPainter& p) {
    p.setPen(glyphPen());
    p.drawLine(QPointF(10.5, 15.5), QPointF(20.5, 15.5));
}

void drawMax(QPainter& p) {
    p.setPen(glyphPen());
    p.drawRect(QRectF(10.5, 10.5, 10, 10));
}

void drawRestore(QPainter& p) {
    p.setPen(glyphPen());
    p.drawRect(QRectF(10.5, 12.5, 8, 8));
    QPainterPath back;
    back.moveTo(12.5, 12.5);
    back.lineTo(12.5, 10.5);
    back.lineTo(20.5, 10.5);
    back.lineTo(20.5, 18.5);
    back.lineTo(18.5, 18.5);
    p.drawPath(back);
}

void drawClose(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(glyphPen());
    p.drawLine(QPointF(10.5, 10), QPointF(20.5, 20));
    p.drawLine(QPointF(20.5, 10), QPointF(10.5, 20));
}

// A small cash register: display on a stalk, body with keys, drawer.
void drawRegister(QPainter& p, const QRectF& box, const QColor& body, const QColor& keys) {
    const qreal w = box.width(), h = box.height();
    const qreal x = box.x(), y = box.y();
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(x + w * 0.55, y, w * 0.4, h * 0.22), w * 0.04, w * 0.04);
    p.drawRect(QRectF(x + w * 0.7, y + h * 0.2, w * 0.1, h * 0.15));
    p.drawRoundedRect(QRectF(x + w * 0.05, y + h * 0.33, w * 0.9, h * 0.42), w * 0.06, w * 0.06);
    p.drawRect(QRectF(x, y + h * 0.78, w, h * 0.2));
    p.setBrush(keys);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            p.drawRect(
                QRectF(x + w * (0.14 + c * 0.19), y + h * (0.4 + r * 0.11), w * 0.12, h * 0.07));
    p.drawRect(QRectF(x + w * 0.4, y + h * 0.85, w * 0.2, h * 0.05));
}

void drawAppLogo(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DarkTeal);
    p.drawEllipse(QRectF(1, 1, 46, 46));
    drawRegister(p, QRectF(10, 11, 28, 26), Cream, DarkTeal);
}

void drawCompanyLogo(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DarkTeal);
    p.drawRoundedRect(QRectF(0.5, 0.5, 143, 38), 6, 6);
    drawRegister(p, QRectF(7, 6, 28, 27), Cream, DarkTeal);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(font);
    p.setPen(Cream);
    p.drawText(QRectF(40, 0, 100, 39), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("KELVOR"));
}

void drawAbout(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 238);
    sky.setColorAt(0, Cream);
    sky.setColorAt(1, QColor(214, 230, 222));
    p.fillRect(QRect(0, 0, 500, 238), sky);
    drawRegister(p, QRectF(40, 44, 150, 140), Teal, Cream);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(DarkTeal);
    p.drawText(QRectF(215, 70, 270, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Kelvor Manager"));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(15);
    p.setFont(line);
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRectF(217, 112, 270, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Tables, logos and settings of the MRX cash registers"));
    p.setPen(QPen(Teal, 2));
    p.drawLine(QPointF(217, 110), QPointF(470, 110));
}

struct Picture {
    const char* name;
    int width;
    int height;
    std::function<void(QPainter&)> draw;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkimages OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    const Picture pictures[] = {
        {"MIN", 31, 30, drawMin},         {"MAX", 31, 30, drawMax},
        {"RESTORE", 31, 30, drawRestore}, {"CLOSE", 31, 30, drawClose},
        {"APPLOGO", 48, 48, drawAppLogo}, {"COMPANYLOGO", 144, 39, drawCompanyLogo},
        {"ABOUT", 500, 238, drawAbout},
    };
    for (const Picture& picture : pictures) {
        QImage image = canvas(picture.width, picture.height);
        {
            QPainter painter(&image);
            picture.draw(painter);
        }
        const QString file =
            out.filePath(QString::fromLatin1(picture.name) + QStringLiteral(".png"));
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "mkimages: cannot write %s\n", file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
