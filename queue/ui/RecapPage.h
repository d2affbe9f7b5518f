#pragma once

#include "queue/CreateRecapFile.h"

class QPainter;
class QImage;

// Draws the recap page: the fields of a job's recap, its still in a frame, the faint background
// picture and the application's title as outlined glyphs. One page of a PDF, or an image of it.
class RecapPage
{
public:
    static QSizeF pageSize(); // in points
    static bool writePdf(const CreateRecapFile::Page& page, const QString& pdfPath, QString* error);
    static QImage toImage(const CreateRecapFile::Page& page, qreal scale = 2.0);
    // The font family that stands for Arial here.
    static QString titleFamily();

private:
    static void draw(QPainter& painter, const CreateRecapFile::Page& page);
};
