/*
 * Builds one form for two uses, re-encoding a track or extracting it, and turns the choices into a
 * task when the user confirms. The use given to the constructor picks the titles and object names
 * and decides whether the extra choice of extraction kind exists. Confirming creates the task and
 * emits its result through taskAsked but does not close the sheet: the receiver of the signal does
 * that.
 */
#include "tools/ui/WorkshopSoundSheet.h"

#include "tools/ui/ToolsUi.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

using ToolsUi::t;

WorkshopSoundSheet::WorkshopSoundSheet(Use use, int tracks, ::Workshop& workshop,
                                       TheToolsControl& tools, QWidget* parent)
    : QDialog(parent), m_extract(use == Extract), m_workshop(workshop), m_tools(tools)
{
    ToolsUi::makeSheet(
        this, m_extract ? QStringLiteral("extOutAudio") : QStringLiteral("rencAudio"),
        t(m_extract ? "ToolsWindow109" : "ToolsWindow108").arg(m_workshop.file().name));
    auto* form = new QFormLayout;
    QStringList numbers;
    // Tracks are numbered from 1 while the list counts from 0, hence the + 1 in onConfirm: index 0
    // is track 1.
    for (int i = 1; i <= tracks; ++i)
        numbers << QString::number(i);
    // Extracting: the track as it is, or encoded to MP3 with the choices below.
    if (m_extract)
        m_kind = addChoice(form, "typeOfAudioExtraction", "ToolsWindow136",
                           {t("ToolsWindow137"), t("ToolsWindow138")}, 0);
    m_track = addChoice(form, m_extract ? "numberOfTrackAVIW2" : "numberOfTrackAVIW",
                        "ToolsWindow104", numbers, 0);
    // The entries are bare numbers because onConfirm reads the bitrate from the text itself. Index
    // 4 preselects 160.
    m_bitrate = addChoice(form, m_extract ? "AWabitrate" : "debitAudioAVIW", "ToolsWindow105",
                          {"64", "96", "112", "128", "160", "192", "224", "256", "320"}, 4);
    m_channels = addChoice(form, m_extract ? "AWacanaux" : "canauxAudioAVIW", "ToolsWindow106",
                           {t("TheToolsControl10"), t("TheToolsControl11")}, 0);
    // The gain is handed on as its index, in steps of 4 dB: "+8 dB" is 2. The order and spacing of
    // the entries therefore carry meaning.
    m_gain = addChoice(form, m_extract ? "AWagain" : "gainAudioAVIW", "ToolsWindow107",
                       {"0 dB", "+4 dB", "+8 dB", "+12 dB", "+16 dB", "+20 dB"}, 0);
    if (m_kind) {
        // Bitrate, channels and gain apply only when the extracted track is encoded (index 1). The
        // direct call below sets the first state, as the list starts on 0 and the connection
        // reports only later changes.
        const auto encodes = [this] {
            for (QComboBox* box : {m_bitrate, m_channels, m_gain})
                box->setEnabled(m_kind->currentIndex() == 1);
        };
        connect(m_kind, qOverload<int>(&QComboBox::currentIndexChanged), this, encodes);
        encodes();
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* confirm = buttons->addButton(t(m_extract ? "ToolsWindow111" : "ToolsWindow110"),
                                              QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Goes to onConfirm and not to accept(), so the sheet is still open while the task is created.
    connect(buttons, &QDialogButtonBox::accepted, this, &WorkshopSoundSheet::onConfirm);
    ToolsUi::layOutForm(this, form, buttons);
}

QComboBox* WorkshopSoundSheet::addChoice(QFormLayout* form, const char* name, const char* labelKey,
                                         const QStringList& items, int current)
{
    auto* box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setCurrentIndex(current);
    form->addRow(t(labelKey), box);
    return box;
}

// The channels' second entry means mono. With "128", the third track, "+4 dB" and that entry, the
// task gets number 3, 128 kbps, gain 1 and mono true.
void WorkshopSoundSheet::onConfirm()
{
    const int number = m_track->currentIndex() + 1;
    const int kbps = m_bitrate->currentText().toInt();
    const bool mono = m_channels->currentIndex() == 1;
    const ::Workshop::File& file = m_workshop.file();
    // m_kind is null when re-encoding, so m_extract must be tested first. A track copied as it is
    // takes no encoding choices.
    emit taskAsked(
        !m_extract ? m_tools.createReencAudioTask(file, number, kbps, m_gain->currentIndex(), mono)
        : m_kind->currentIndex() == 1 ? m_tools.createExtractAndEncodeAudioTask(
                                            file, number, kbps, m_gain->currentIndex(), mono)
                                      : m_tools.createExtractAudioTask(file, number));
}
