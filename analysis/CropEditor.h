#pragma once

#include "analysis/CropDetection.h"

#include <QObject>
#include <QSize>
#include <QVariantMap>

class QEventLoop;
class ToolRun;

// The crop sheet as logic: its picture size, the lines it draws (posted to the overlay views),
// the automatic detection and the frames shown while browsing the film, each of which the user
// can stop.
class CropEditor : public QObject
{
    Q_OBJECT
public:
    explicit CropEditor(QObject* parent = nullptr);
    ~CropEditor() override;

    // The sheet's picture: half the source ("720x576 (PAL)" -> 360x288).
    static QSize displaySize(const QString& dimensions);
    // Posts "rectHasChanged" (or "rectHasChanged2" for the tools window): `left` carries the
    // right margin and `right` the left one, as the overlay draws them.
    static void affLineCrop(const CropDetection::Margins& margins, bool toolsWindow = false);

    // Automatic detection at the slider's position; the margins, or nothing when stopped.
    std::optional<CropDetection::Margins> determineCrop(const QVariantMap& record, int percent);
    // The same from a second of the source.
    std::optional<CropDetection::Margins> determineCropAt(const QVariantMap& record,
                                                          qint64 seconds);
    // Extracts the frames at the slider's position; the first frame, or empty when stopped (the
    // caller then shows the stored picture again and puts the slider back to 0).
    QString forwardInFilm(const QVariantMap& record, int percent);
    // The same at a second of the source (from its start when there is no frame there).
    QString frameAt(const QVariantMap& record, qint64 seconds);
    void cancelActionInProgress();
    bool busy() const { return m_run != nullptr; }

signals:
    void busyChanged(bool busy);

private:
    QString runPlayer(const QStringList& arguments);

    ToolRun* m_run = nullptr;
    QEventLoop* m_loop = nullptr;
    bool m_stoppedByUser = false;
};
