#pragma once

#include "tools/TheToolsControl.h"
#include "tools/Workshop.h"

#include <QDialog>

class QComboBox;
class QFormLayout;

// The workshop film's sound: one track re-encoded in place (bitrate, channels, gain), or copied
// out of the film, as it is or encoded to MP3 with the same choices.
class WorkshopSoundSheet : public QDialog
{
    Q_OBJECT
public:
    enum Use
    {
        Reencode,
        Extract
    };
    // `tracks`: how many the film has (at least one).
    WorkshopSoundSheet(Use use, int tracks, ::Workshop& workshop, TheToolsControl& tools,
                       QWidget* parent);

signals:
    void taskAsked(const TheToolsControl::Result& result);

private:
    QComboBox* addChoice(QFormLayout* form, const char* name, const char* labelKey,
                         const QStringList& items, int current);
    void onConfirm();

    const bool m_extract;
    // Read when confirmed: the file may have changed under the open sheet, from the finder.
    ::Workshop& m_workshop;
    TheToolsControl& m_tools;
    QComboBox* m_kind = nullptr; // extracting: the track as it is, or encoded
    QComboBox* m_track = nullptr;
    QComboBox* m_bitrate = nullptr;
    QComboBox* m_channels = nullptr;
    QComboBox* m_gain = nullptr;
};
