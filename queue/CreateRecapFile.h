#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

// The recap of an encode job: a one-page PDF beside the film with its title, size, length, the
// settings used, when the encode started and ended, and a still. The texts come from the
// snapshot the encoding worker left in the recaps folder; the page is drawn by a renderer that
// the program gives (the windows and the headless front end draw it the same way).
class CreateRecapFile : public QObject
{
    Q_OBJECT
public:
    struct Page
    {
        QMap<QString, QString> fields; // titleFilm, sizeFilm, … as shown
        QByteArray still;              // "screen.jpg" of the snapshot, or empty
    };
    // Draws the page into `pdfPath`; false with the reason when it could not.
    using Renderer = std::function<bool(const Page& page, const QString& pdfPath, QString* error)>;

    explicit CreateRecapFile(Renderer renderer, QObject* parent = nullptr);

    static QStringList fieldNames();
    // "12 min 5 sec", "6 h 29 min 55 sec", or the text for dates out of order.
    static QString encodeDuration(const QString& start, const QString& end);
    static QString sizeText(qint64 bytes);
    // The texts of the page from the snapshot folder and the produced file.
    static Page compose(const QString& folder, const QString& dateFin, const QString& produced);
    // The recap's name beside the film; the next free one when a PDF of that name exists.
    static QString recapPath(const QString& produced);
    // Removes the snapshots whose job is no longer in the queue; how many.
    static int removeOrphanFolders();

    // Makes the recap of a job and removes its snapshot. A page that cannot be written is
    // reported and its snapshot kept, so that nothing of the job's record is lost.
    bool startNow(const QString& uid, const QString& dateFin, const QString& produced);

signals:
    void recapWritten(const QString& pdfPath);
    void recapFailed(const QString& reason);

private:
    Renderer m_renderer;
};
