/*
 * Paints a one-page recap and delivers it either as a PDF file or as an image. Both outputs go
 * through the same drawing routine, which works in points on a 595 by 420 page, so they differ
 * just in the device and scale behind the painter. Some positions are given from the bottom left
 * and are flipped by two small helpers before they reach Qt, whose y axis runs downwards. The PDF
 * goes through a save file, so the target is replaced only after the whole page has been drawn.
 */
#include "queue/ui/RecapPage.h"

#include "foundation/Localizer.h"
#include "foundation/ResourceFolder.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

// The page's drawing is given with its origin at the bottom left and y upwards, in points.
constexpr qreal kWidth = 595;
constexpr qreal kHeight = 420;

// Flips a point for Qt: y = 325 from the bottom becomes 420 - 325 = 95 from the top.
QPointF up(qreal x, qreal y)
{
    return {x, kHeight - y};
}

// x and y give the bottom left corner, while QRectF wants the top left, so the height is
// subtracted too: upRect(21, 229, 162, 122) has its top at 420 - 229 - 122 = 69.
QRectF upRect(qreal x, qreal y, qreal width, qreal height)
{
    return {x, kHeight - y - height, width, height};
}

// The fields in the order they are read, each with the key of its label.
const char* const kRows[][2] = {
    {"dureeFilm", "RecapPage3"},     {"dateDeb", "RecapPage4"},     {"dateFin", "RecapPage5"},
    {"dureeEncodage", "RecapPage6"}, {"videoCodec", "RecapPage7"},  {"qetv", "RecapPage8"},
    {"passNumber", "RecapPage9"},    {"debitVideo", "RecapPage10"}, {"dimensions", "RecapPage11"},
    {"audioCodec", "RecapPage12"},   {"debitAudio", "RecapPage13"}, {"gainAudio", "RecapPage14"},
    {"canaux", "RecapPage15"},       {"nbrePiste", "RecapPage16"}};

QFont font(qreal points, bool bold = false)
{
    QFont f(RecapPage::titleFamily());
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace

QSizeF RecapPage::pageSize()
{
    return {kWidth, kHeight};
}

QString RecapPage::titleFamily()
{
    // Arial's metric twin first, then the font every installation has.
    const QStringList families = QFontDatabase::families();
    for (const char* family : {"Arial", "Liberation Sans", "DejaVu Sans"}) {
        if (families.contains(QString::fromLatin1(family)))
            return QString::fromLatin1(family);
    }
    // Ensures a usable family even when none of the three names is installed.
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// Expects a painter whose units are points; the callers arrange that by resolution or by scale.
// The steps paint over one another, so their order is the stacking order.
void RecapPage::draw(QPainter& painter, const CreateRecapFile::Page& page)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, kWidth, kHeight), Qt::white);

    const QImage background(ResourceFolder::filePath(QStringLiteral("images/fondRecap.png")));
    // A picture that can't be loaded is left out and the rest of the page is still drawn. The save
    // and restore keep the faint opacity from reaching what follows.
    if (!background.isNull()) {
        painter.save();
        painter.setOpacity(0.15);
        painter.drawImage(upRect(95, 20, background.width(), background.height()), background);
        painter.restore();
    }

    const QRectF frame = upRect(21, 229, 162, 122);
    QImage still;
    if (!page.still.isEmpty() && still.loadFromData(page.still)) {
        // The still keeps its proportions inside the frame: 720 by 576 becomes 152.5 by 122,
        // centred with 4.75 points free on either side.
        const QSizeF fitted = QSizeF(still.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(frame.center());
        painter.drawImage(target, still);
    }
    painter.setPen(QPen(Qt::black, 2));
    // Without a brush the rectangle is an outline; a filled one would cover the still drawn just
    // before.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);

    // The title as outlines, stroked, not filled.
    QPainterPath title;
    // addText takes the start of the baseline, not a corner, so the letters stand on y = 95.
    title.addText(up(250, 325), font(30), QStringLiteral("Tevanor 3"));
    painter.strokePath(title, QPen(Qt::black, 1));

    const QMap<QString, QString>& f = page.fields;
    painter.setPen(Qt::black);
    painter.setFont(font(13, true));
    painter.drawText(QRectF(250, kHeight - 300, kWidth - 270, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     f.value(QStringLiteral("titleFilm")));
    painter.setFont(font(10));
    painter.drawText(QRectF(250, kHeight - 280, kWidth - 270, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     tr_key(QStringLiteral("RecapPage2")) + QStringLiteral("  ") +
                         f.value(QStringLiteral("sizeFilm")));

    // Two columns of label and value under the still and the title.
    const qreal top = kHeight - 215;
    // Seven rows from y = 205 end at 205 + 7 * 22 = 359, inside the page height of 420.
    const qreal rowHeight = 22;
    const int perColumn = 7;
    int index = 0;
    for (const auto& row : kRows) {
        const bool left = index < perColumn;
        const qreal x = left ? 21 : 330;
        const qreal labelWidth = left ? 105 : 95;
        const qreal valueWidth = left ? 190 : 165;
        // Entry 9 goes to the right column at row 9 % 7 = 2, so y = 205 + 44 = 249. The two
        // columns hold 14 entries; a fifteenth would land on the right column's first row.
        const qreal y = top + (index % perColumn) * rowHeight;
        painter.setFont(font(9));
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(QRectF(x, y, labelWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         tr_key(QString::fromLatin1(row[1])));
        painter.setFont(font(10, true));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x + labelWidth, y, valueWidth, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, f.value(QString::fromLatin1(row[0])));
        ++index;
    }
}

bool RecapPage::writePdf(const CreateRecapFile::Page& page, const QString& pdfPath, QString* error)
{
    // The data goes to a temporary file until commit(), so an existing PDF at this path survives a
    // failure.
    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setResolution(72); // one unit, one point
        writer.setPageLayout(QPageLayout(QPageSize(pageSize(), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF()));
        writer.setTitle(page.fields.value(QStringLiteral("titleFilm")));
        writer.setCreator(QStringLiteral("Tevanor 3"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = tr_key(QStringLiteral("RecapPage1"));
            file.cancelWriting();
            return false;
        }
        draw(painter, page);
        // Ending the painter completes the PDF, which has to happen before commit() closes the
        // file.
        painter.end();
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// At scale 2 the image is 1190 by 840 pixels, and the scaled painter lets draw() keep its point
// coordinates.
QImage RecapPage::toImage(const CreateRecapFile::Page& page, qreal scale)
{
    QImage image((pageSize() * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    draw(painter, page);
    return image;
}
