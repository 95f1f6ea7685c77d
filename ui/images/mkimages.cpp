// Draws the program's pictures into a folder: the caption buttons "MIN", "MAX", "CLOSE" and
// "RESTORE" (31 x 30, transparent), the application logo (48 x 48), the company logo
// (144 x 39), the About picture (500 x 238) and the main window's command pictures "ACT..."
// (32 x 32, transparent). Run by the build; the pictures become resources of the user
// interface.
#include <cmath>
#include <cstdio>
#include <functional>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// The shared colours: GlyphInk for the caption-button strokes, and the teals and cream for the
// register, the logos and the About picture.
const QColor GlyphInk(40, 40, 40);
const QColor Teal(98, 155, 141);
const QColor DarkTeal(40, 92, 82);
const QColor Cream(246, 244, 232);

// Every picture starts fully transparent, so any pixel its draw function leaves alone stays
// see-through in the saved PNG.
QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QPen glyphPen() {
    // Square caps and mitre joins keep the ends and corners of the tiny caption glyphs sharp
    // rather than rounded.
    QPen pen(GlyphInk, 1.2);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Window-button glyphs: 10 x 10 strokes in the middle of 31 x 30.
void drawMin(QPainter& p) {
    p.setPen(glyphPen());
    // Coordinates ending in .5 sit on pixel centres, so without antialiasing the stroke covers
    // whole pixels: one row at y 15, from x 10 to 20, centred in the 31 x 30 button.
    p.drawLine(QPointF(10.5, 15.5), QPointF(20.5, 15.5));
}

void drawMax(QPainter& p) {
    p.setPen(glyphPen());
    // The square spans the same 10.5 to 20.5 as the MIN line, so the glyphs line up when buttons
    // swap.
    p.drawRect(QRectF(10.5, 10.5, 10, 10));
}

void drawRestore(QPainter& p) {
    p.setPen(glyphPen());
    // The front window is 8 x 8 at the lower left. The path then strokes only the visible edges of
    // a back window shifted 2 pixels up and right, so its covered part is never drawn.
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
    // Only the cross is antialiased, because its diagonals would look jagged, while the straight
    // glyphs stay pixel-crisp.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(glyphPen());
    p.drawLine(QPointF(10.5, 10), QPointF(20.5, 20));
    p.drawLine(QPointF(20.5, 10), QPointF(10.5, 20));
}

// A small cash register: display on a stalk, body with keys, drawer.
void drawRegister(QPainter& p, const QRectF& box, const QColor& body, const QColor& keys) {
    // Every part is placed as a fraction of the box, so one routine serves the 28-pixel logo
    // register, the 150 x 140 About register and the 16 x 17 transfer register.
    const qreal w = box.width(), h = box.height();
    const qreal x = box.x(), y = box.y();
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    // The display sits at the top right, from 55% across and 22% high. Its stalk starts at 20% of
    // the height, so it overlaps the display's lower edge and leaves no gap.
    p.drawRoundedRect(QRectF(x + w * 0.55, y, w * 0.4, h * 0.22), w * 0.04, w * 0.04);
    p.drawRect(QRectF(x + w * 0.7, y + h * 0.2, w * 0.1, h * 0.15));
    // The body spans 33% to 75% of the height, and a full-width drawer band runs from 78% to 98%.
    p.drawRoundedRect(QRectF(x + w * 0.05, y + h * 0.33, w * 0.9, h * 0.42), w * 0.06, w * 0.06);
    p.drawRect(QRectF(x, y + h * 0.78, w, h * 0.2));
    p.setBrush(keys);
    // The keys form a 3 x 4 grid. The columns start at 14%, 33%, 52% and 71% and are 12% wide, so
    // the last ends at 83%, inside the body's 5% to 95%. The rows start at 40%, 51% and 62% and
    // are 7% tall, ending at 69%, above the body's bottom at 75%.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            p.drawRect(
                QRectF(x + w * (0.14 + c * 0.19), y + h * (0.4 + r * 0.11), w * 0.12, h * 0.07));
    // The drawer handle is centred from 40% to 60% of the width.
    p.drawRect(QRectF(x + w * 0.4, y + h * 0.85, w * 0.2, h * 0.05));
}

void drawAppLogo(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DarkTeal);
    // The disc stays one pixel in from each edge of the 48 x 48 canvas, so its antialiased rim is
    // not clipped.
    p.drawEllipse(QRectF(1, 1, 46, 46));
    drawRegister(p, QRectF(10, 11, 28, 26), Cream, DarkTeal);
}

void drawCompanyLogo(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DarkTeal);
    // A 0.5 offset with a 143 x 38 size puts the outline's edges on the outermost pixels of the
    // 144 x 39 canvas.
    p.drawRoundedRect(QRectF(0.5, 0.5, 143, 38), 6, 6);
    drawRegister(p, QRectF(7, 6, 28, 27), Cream, DarkTeal);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(font);
    p.setPen(Cream);
    // The text box starts at x 40, just right of the register that ends at x 35.
    p.drawText(QRectF(40, 0, 100, 39), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("KELVOR"));
}

void drawAbout(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs down the full 238-pixel height, cream at the top.
    QLinearGradient sky(0, 0, 0, 238);
    sky.setColorAt(0, Cream);
    sky.setColorAt(1, QColor(214, 230, 222));
    p.fillRect(QRect(0, 0, 500, 238), sky);
    // The colours are reversed from the logos here: a teal body with cream keys.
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
    // Word wrap within the 270-pixel width lets the line break onto a second row inside the
    // 60-pixel-tall box.
    p.drawText(QRectF(217, 112, 270, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Tables, logos and settings of the MRX cash registers"));
    p.setPen(QPen(Teal, 2));
    // The rule at y 110 sits between the title box, which ends at 110, and the text box, which
    // starts at 112.
    p.drawLine(QPointF(217, 110), QPointF(470, 110));
}

// ---- Command pictures, 32 x 32 ----

const QColor Sheet(255, 255, 255);
const QColor SheetLine(120, 140, 160);
const QColor Green(46, 139, 87);
const QColor Blue(44, 104, 178);
const QColor Amber(214, 150, 40);
const QColor Red(190, 52, 52);

// Round caps and joins are used throughout the command pictures. The width defaults to 1.5.
QPen outline(const QColor& color, qreal width = 1.5) {
    QPen pen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// A fat arrow from one point to another.
void drawArrow(QPainter& p, QPointF from, QPointF to, const QColor& color) {
    // The 4-pixel shaft stops 5 pixels short of the tip, so its round cap is hidden under the
    // head, whose base lies 9 pixels back.
    p.setPen(outline(color, 4));
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    // u is the unit direction and n its normal, which spreads the head 7 pixels to each side. For
    // (2,16) to (18,16): u = (1,0), n = (0,1), the base is at (9,16) and the corners are (9,23)
    // and (9,9).
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    p.drawLine(from, to - u * 5);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QPointF tip = to;
    const QPointF base = to - u * 9;
    p.drawPolygon(QPolygonF({tip, base + n * 7, base - n * 7}));
}

// A spreadsheet: a sheet with a green header row and grid lines.
void drawSpreadsheet(QPainter& p, const QRectF& box) {
    p.setPen(outline(SheetLine, 1));
    p.setBrush(Sheet);
    p.drawRect(box);
    // The header is inset half a pixel so the sheet's outline stays visible around it. It is 5
    // pixels tall.
    p.fillRect(QRectF(box.x() + 0.5, box.y() + 0.5, box.width() - 1, 5), Green);
    // Grid lines are spaced 5 pixels apart, starting 10 below the top and stopping before the
    // bottom edge. For the box at y 4.5 with height 23, the bottom is 27.5, giving lines at 14.5,
    // 19.5 and 24.5.
    for (qreal y = box.y() + 10; y < box.bottom() - 1; y += 5)
        p.drawLine(QPointF(box.x(), y), QPointF(box.right(), y));
    // A single divider runs down the middle, starting under the header band.
    p.drawLine(QPointF(box.x() + box.width() / 2, box.y() + 5),
               QPointF(box.x() + box.width() / 2, box.bottom()));
}

void drawImport(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    drawSpreadsheet(p, QRectF(12.5, 4.5, 17, 23));
    // The arrow enters the sheet from the left, while in drawExport it leaves the sheet to the
    // right.
    drawArrow(p, QPointF(2, 16), QPointF(18, 16), Blue);
}

void drawExport(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    drawSpreadsheet(p, QRectF(2.5, 4.5, 17, 23));
    drawArrow(p, QPointF(13, 16), QPointF(30, 16), Green);
}

void drawRefresh(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(outline(Green, 3.5));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree. The two 150-degree arcs leave 30-degree gaps, just
    // above the right side and just below the left side, where the arrowheads go.
    p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 150 * 16);
    p.drawArc(QRectF(6, 6, 20, 20), 210 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Green);
    // Both heads point the same way round the circle, so the two arcs read as one cycle.
    p.drawPolygon(QPolygonF({QPointF(26, 2), QPointF(28, 13), QPointF(17, 10)}));
    p.drawPolygon(QPolygonF({QPointF(6, 30), QPointF(4, 19), QPointF(15, 22)}));
}

// A floppy disk at an offset.
void drawDisk(QPainter& p, QPointF at, qreal size, const QColor& body) {
    const qreal s = size;
    // The outline uses a darker shade of the body colour. The path cuts off the top right corner,
    // from 80% across to 20% down.
    p.setPen(outline(body.darker(140), 1));
    p.setBrush(body);
    QPainterPath shape;
    shape.moveTo(at);
    shape.lineTo(at + QPointF(s * 0.8, 0));
    shape.lineTo(at + QPointF(s, s * 0.2));
    shape.lineTo(at + QPointF(s, s));
    shape.lineTo(at + QPointF(0, s));
    shape.closeSubpath();
    p.drawPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(Cream);
    // The cream label covers the lower part, and the grey shutter sits at the top edge, both sized
    // as fractions of size.
    p.drawRect(QRectF(at + QPointF(s * 0.2, s * 0.55), QSizeF(s * 0.6, s * 0.4)));
    p.setBrush(QColor(200, 205, 210));
    p.drawRect(QRectF(at + QPointF(s * 0.25, 0), QSizeF(s * 0.45, s * 0.3)));
}

void drawSave(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    drawDisk(p, QPointF(4.5, 4.5), 23, Blue);
}

void drawSaveAll(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // The lighter back disk is drawn first, so the front one, 8 pixels lower and to the right,
    // covers its overlap.
    drawDisk(p, QPointF(2.5, 2.5), 19, Blue.lighter(130));
    drawDisk(p, QPointF(10.5, 10.5), 19, Blue);
}

void drawOpenAll(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(outline(Amber.darker(140), 1));
    p.setBrush(Amber);
    // The folder's back and tab are drawn first, then a lighter slanted front flap over them.
    p.drawRect(QRectF(2.5, 8.5, 25, 19));
    p.drawRect(QRectF(2.5, 5.5, 10, 4));
    p.setBrush(QColor(244, 200, 100));
    p.drawPolygon(QPolygonF(
        {QPointF(6.5, 14.5), QPointF(30.5, 14.5), QPointF(26.5, 27.5), QPointF(2.5, 27.5)}));
}

// A small register with an arrow between it and a computer screen (down: to the computer).
void drawTransfer(QPainter& p, bool toRegister) {
    p.setRenderHint(QPainter::Antialiasing);
    // The register fills the lower left and the screen with its stand the upper right. The arrow's
    // colour and direction tell the two commands apart.
    drawRegister(p, QRectF(1, 13, 16, 17), DarkTeal, Cream);
    p.setPen(outline(QColor(70, 70, 80), 1));
    p.setBrush(QColor(170, 210, 240));
    p.drawRect(QRectF(18.5, 2.5, 12, 9));
    p.setBrush(QColor(70, 70, 80));
    p.drawRect(QRectF(22.5, 11.5, 4, 2));
    if (toRegister)
        drawArrow(p, QPointF(24, 15), QPointF(14, 28), Red);
    else
        drawArrow(p, QPointF(10, 12), QPointF(24, 28), Green);
}

void drawDownLoad(QPainter& p) {
    drawTransfer(p, false);
}

void drawUpLoad(QPainter& p) {
    drawTransfer(p, true);
}

void drawPersonalize(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    p.drawEllipse(QRectF(10, 3, 12, 12));
    p.drawRoundedRect(QRectF(5, 17, 22, 13), 6, 6);
}

void drawMachine(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    drawRegister(p, QRectF(2, 3, 28, 27), DarkTeal, Cream);
}

void drawSetting(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the gear's centre, so each of the eight teeth is the same rectangle
    // turned a further 45 degrees. Eight turns add up to 360.
    p.translate(16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 100, 115));
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-3, -14, 6, 8));
        p.rotate(45);
    }
    // The body disc is drawn after the teeth and covers their inner ends.
    p.drawEllipse(QRectF(-10.5, -10.5, 21, 21));
    p.setBrush(Qt::transparent);
    // Clear mode erases instead of painting, punching a truly transparent hole through the gear.
    // It comes last because any later drawing would erase as well.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(QRectF(-4.5, -4.5, 9, 9));
}

void drawInfo(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setBrush(Qt::white);
    // The dot and the rounded bar form a white "i" on the blue disc.
    p.drawEllipse(QRectF(14, 7, 4.5, 4.5));
    p.drawRoundedRect(QRectF(14, 13.5, 4.5, 12), 1.5, 1.5);
}

void drawExit(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Red);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    // The white cross spans 11 pixels each way, centred on the 32 x 32 canvas.
    p.setPen(outline(Qt::white, 3.5));
    p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
    p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
}

// An SD card with an arrow into it or out of it.
void drawCard(QPainter& p, bool toCard) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(outline(QColor(50, 60, 80), 1));
    p.setBrush(QColor(60, 70, 95));
    p.drawPolygon(QPolygonF({QPointF(6.5, 2.5), QPointF(21.5, 2.5), QPointF(25.5, 6.5),
                             QPointF(25.5, 29.5), QPointF(6.5, 29.5)}));
    p.setBrush(Amber);
    p.setPen(Qt::NoPen);
    // Four contacts, each 2.4 wide and 3.8 pixels apart, run along the top of the card.
    for (int i = 0; i < 4; ++i) p.drawRect(QRectF(9 + i * 3.8, 4.5, 2.4, 5));
    // The cream arrow points down into the card for "save to" and up out of it for "from".
    if (toCard)
        drawArrow(p, QPointF(16, 12), QPointF(16, 28), Cream);
    else
        drawArrow(p, QPointF(16, 28), QPointF(16, 12), Cream);
}

void drawSaveToSD(QPainter& p) {
    drawCard(p, true);
}

void drawFromSD(QPainter& p) {
    drawCard(p, false);
}

// One row of the picture table: the file name without its extension, the canvas size, and the
// function that paints it.
struct Picture {
    const char* name;
    int width;
    int height;
    std::function<void(QPainter&)> draw;
};

}  // namespace

int main(int argc, char** argv) {
    // The QGuiApplication must exist before any QPainter draws text or fonts are used.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkimages OUTPUT_FOLDER\n");
        // Exit code 2 means a usage error, and 1 means a folder or file that cannot be written.
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder already exists, so rebuilds can reuse it.
    if (!QDir().mkpath(out.path())) return 1;
    // Each name becomes NAME.png in the output folder.
    const Picture pictures[] = {
        {"MIN", 31, 30, drawMin},
        {"MAX", 31, 30, drawMax},
        {"RESTORE", 31, 30, drawRestore},
        {"CLOSE", 31, 30, drawClose},
        {"APPLOGO", 48, 48, drawAppLogo},
        {"COMPANYLOGO", 144, 39, drawCompanyLogo},
        {"ABOUT", 500, 238, drawAbout},
        {"ACTIMPORT", 32, 32, drawImport},
        {"ACTEXPORT", 32, 32, drawExport},
        {"ACTREFRESH", 32, 32, drawRefresh},
        {"ACTSAVE", 32, 32, drawSave},
        {"ACTDOWNLOAD", 32, 32, drawDownLoad},
        {"ACTUPLOAD", 32, 32, drawUpLoad},
        {"ACTSAVEALLDATA", 32, 32, drawSaveAll},
        {"ACTOPENALLDATA", 32, 32, drawOpenAll},
        {"ACTPERSONALIZE", 32, 32, drawPersonalize},
        {"ACTSETMACHINE", 32, 32, drawMachine},
        {"ACTSETTING", 32, 32, drawSetting},
        {"ACTABOUT", 32, 32, drawInfo},
        {"ACTCLOSE", 32, 32, drawExit},
        {"ACTSAVETOSD", 32, 32, drawSaveToSD},
        {"ACTFROMSD", 32, 32, drawFromSD},
    };
    for (const Picture& picture : pictures) {
        QImage image = canvas(picture.width, picture.height);
        {
            QPainter painter(&image);
            picture.draw(painter);
        }
        const QString file =
            out.filePath(QString::fromLatin1(picture.name) + QStringLiteral(".png"));
        // The first write that fails stops the run. Pictures already written are left as they are.
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "mkimages: cannot write %s\n", file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
