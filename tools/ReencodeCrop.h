#pragma once

#include "analysis/CropDetection.h"
#include "analysis/CropEditor.h"
#include "tools/TheToolsControl.h"
#include "tools/Workshop.h"

#include <QObject>
#include <optional>

// The crop editor of the workshop's re-encoding: a picture of the film at a second of it, the
// detection of its black borders, the four margins (even, always leaving a picture), the size
// adapted to them, and the preview of the whole choice in the preview player.
class ReencodeCrop : public QObject
{
    Q_OBJECT
public:
    using Margins = CropDetection::Margins;
    explicit ReencodeCrop(const Workshop::File& file, QObject* parent = nullptr);
    ~ReencodeCrop() override;

    const Workshop::File& file() const { return m_file; }
    const Margins& margins() const { return m_margins; }
    bool cropped() const;
    // Odd margins are raised by one (the encoders work on even sizes), negative ones become 0.
    static Margins evened(Margins margins);
    // Evened, then taken unless they leave no picture (the margins then stay as they were).
    bool setMargins(const Margins& margins);
    void reset();
    // Posts the margins to the editor's lines ("rectHasChanged2").
    void showLines() const;
    // The margins and the size in a re-encoding's choices.
    void applyTo(TheToolsControl::Reencode& r) const;

    // The picture as the editor shows it: the source's size, made smaller to fit 960 x 720.
    static QSize shownSize(const QSize& source);
    // The target size made smaller by the share of each side that the crop takes away.
    QSize adaptedSize(const QSize& target) const;

    // Where the detection reads: with the slider at its start, a thirtieth into the film (past
    // the titles and the black of its opening), else the slider's second.
    static qint64 detectionSecond(qint64 duration, int slider);
    // The picture at `second`: a still in the scratch folder, empty when stopped or none.
    QString stillAt(int second);
    // The black borders from the slider's place, once more from the start when nothing is found
    // there: they become the margins (all 0 when none is found). Nothing when stopped.
    std::optional<Margins> detect(int slider);
    void stop();
    bool busy() const { return m_editor.busy(); }

    // The preview player plays the film as `r` with these margins would make it; false when it
    // cannot be shown.
    bool preview(TheToolsControl::Reencode r) const;
    // The player's build for this film's picture.
    QString playerBuild() const;

signals:
    void busyChanged(bool busy);

private:
    QVariantMap sourceRecord() const;

    Workshop::File m_file;
    Margins m_margins;
    CropEditor m_editor;
};
