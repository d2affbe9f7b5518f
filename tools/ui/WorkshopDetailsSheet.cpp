/*
 * Builds the dialog that shows a workshop file's facts as labels whose text can be selected, with
 * a list that switches the sound rows from one track to another. The work is done in the
 * constructor from a single Details value computed there, so the sheet is a snapshot: a later
 * change of the workshop's file does not reach it. The picture's rows are filled once, while the
 * sound's rows start empty and are filled by showTrack.
 */
#include "tools/ui/WorkshopDetailsSheet.h"

#include "tools/ui/ToolsUi.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>

using ToolsUi::t;

WorkshopDetailsSheet::WorkshopDetailsSheet(const ::Workshop::File& file, QWidget* parent)
    : QDialog(parent)
{
    const ::Workshop::Details details = ::Workshop::details(file);
    ToolsUi::makeSheet(this, QStringLiteral("workshopDetails"), t("ToolsWindow92").arg(file.name));
    auto* form = new QFormLayout;
    // Returns the label it adds, so that the sound rows can be kept and given new text when the
    // track changes.
    const auto field = [this, form](const char* name, const char* labelKey, const QString& text) {
        auto* value = new QLabel(text, this);
        value->setObjectName(QString::fromLatin1(name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(t(labelKey), value);
        return value;
    };
    field("AVIWRate2", "ToolsWindow78", details.rate);
    field("AVIWDim2", "ToolsWindow79", details.dim);
    field("AVIWDuree2", "ToolsWindow77", details.duree);
    field("AVIWFrameCount", "ToolsWindow94", details.frameCount);
    field("AVIWVideoDebit", "ToolsWindow95", details.videoBitrate);
    field("AVIWVideoCodec", "ToolsWindow96", details.videoCodec);
    auto* tracks = new QComboBox(this);
    tracks->setObjectName(QStringLiteral("AVIWPistes"));
    for (int i = 1; i <= details.tracks.size(); ++i)
        tracks->addItem(QString::number(i));
    // A film without sound still gets one entry, a placeholder, so the list is not blank;
    // showTrack then finds no track at index 0 and falls back on its own placeholders.
    if (details.tracks.isEmpty())
        tracks->addItem(t("TheToolsControl8"));
    form->addRow(t("ToolsWindow93"), tracks);
    QLabel* frequency = field("AVIWFfreqEch", "ToolsWindow97", {});
    QLabel* channels = field("AVIWCanaux", "ToolsWindow98", {});
    QLabel* codec = field("AVIWAudioCodec", "ToolsWindow99", {});
    QLabel* rateType = field("AVIWTypeDebit", "ToolsWindow100", {});
    QLabel* bitrate = field("AVIWAudioDebit", "ToolsWindow101", {});
    // Captures by value, since it runs long after the constructor's locals are gone: it keeps its
    // own copy of the details and of the label pointers. An index outside the track list, such as
    // 0 with no tracks or -1 with nothing chosen, gives the placeholder track.
    const auto showTrack = [=](int index) {
        const ::Workshop::Track none{t("TheToolsControl9"), t("TheToolsControl9"),
                                     t("TheToolsControl9"), t("TheToolsControl9"),
                                     t("TheToolsControl9")};
        const ::Workshop::Track track = details.tracks.value(index, none);
        frequency->setText(track.frequency);
        channels->setText(track.channels);
        codec->setText(track.codec);
        rateType->setText(track.rateType);
        bitrate->setText(track.bitrate);
    };
    // The list got its first entry before the connection below was made, so the first track has to
    // be shown by hand.
    showTrack(0);
    connect(tracks, qOverload<int>(&QComboBox::currentIndexChanged), this, showTrack);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ToolsUi::layOutForm(this, form, buttons);
}
