/*
 * Builds the form for re-encoding one film and turns its widgets into a TheToolsControl::Reencode
 * request. The constructor adds the rows, connects them and runs refresh(), which keeps the size,
 * bitrate and sound widgets consistent with each other. The crop margins live in m_crop, which the
 * crop window shares by reference, and showCrop() reports them in the sheet. Both preview() and
 * onConfirm() call cropOrBands() before choices(), so a crop clears the bands before they are
 * read. onConfirm() hands the request to the tools model and emits taskAsked with the outcome.
 */
#include "tools/ui/ReencodeSheet.h"

#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "platform/DesktopServices.h"
#include "tools/ReencodeCrop.h"
#include "tools/ReencodeRules.h"
#include "tools/ui/ReencodeCropWindow.h"
#include "tools/ui/ToolsPanelHost.h"
#include "tools/ui/ToolsUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

using ToolsUi::t;

namespace {

// The crop window first shows the film 15 seconds in: past a black opening.
constexpr int kFirstCropPicture = 15;

// The range must come before the value: a new QSpinBox stops at 99, so a start value of 700 set
// first would be cut to 99. The object name lets the widget be found from outside the sheet.
QSpinBox* spin(QWidget* sheet, const char* name, int min, int max, int value)
{
    auto* box = new QSpinBox(sheet);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(min, max);
    box->setValue(value);
    return box;
}

// The items go in before the index, because an empty combo box cannot select an entry.
QComboBox* combo(QWidget* sheet, const char* name, const QStringList& items, int current)
{
    auto* box = new QComboBox(sheet);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setCurrentIndex(current);
    return box;
}

} // namespace

// The row methods must run first: they create the widgets, and m_crop, that the rest of the
// constructor sets, reads and connects.
ReencodeSheet::ReencodeSheet(const ::Workshop::File& file, TheToolsControl& tools,
                             ToolsPanelHost& host, QWidget* parent)
    : QDialog(parent), m_tools(tools), m_host(host), m_file(file),
      m_tracks(int(::Workshop::details(file).tracks.size()))
{
    ToolsUi::makeSheet(this, QStringLiteral("reencodeSheet"), t("ToolsWindow113").arg(file.name));
    auto* form = new QFormLayout;
    addBitrateRows(form);
    addPictureRows(form);
    addSubtitleRows(form);
    addSoundRows(form);

    // Set before the signals are connected, so nothing reacts until the explicit refresh() below.
    m_bySize->setChecked(m_file.seconds > 0);
    for (QComboBox* box : {m_audio, m_audioRate})
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &ReencodeSheet::refresh);
    connect(m_bySize, &QCheckBox::toggled, this, &ReencodeSheet::refresh);
    connect(m_size, qOverload<int>(&QSpinBox::valueChanged), this, &ReencodeSheet::refresh);
    connect(m_bitrate, qOverload<int>(&QSpinBox::valueChanged), this, &ReencodeSheet::refresh);
    // Acts once per click: the height is computed from the source picture and the current width,
    // and a later change of width leaves it alone until the next click.
    connect(m_keepRatio, &QPushButton::clicked, this, [this] {
        m_height->setValue(ReencodeRules::heightFollowingRatio(m_file.picture, m_width->value()));
    });
    refresh();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The confirm button leads to onConfirm() and not to QDialog::accept, because a request that
    // is not created can leave the sheet open.
    QPushButton* confirm = buttons->addButton(t("ToolsWindow110"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showCrop();
    connect(m_previewButton, &QPushButton::clicked, this, [this] { preview(false); });
    connect(m_cropButton, &QPushButton::clicked, this, &ReencodeSheet::onCrop);
    connect(buttons, &QDialogButtonBox::accepted, this, &ReencodeSheet::onConfirm);
    ToolsUi::layOutForm(this, form, buttons);
}

// The bitrate: from a target size (only for a known length), or typed; the codec and passes.
void ReencodeSheet::addBitrateRows(QFormLayout* form)
{
    m_bySize = new QCheckBox(t("ToolsWindow114"), this);
    m_bySize->setObjectName(QStringLiteral("matrixDebiVideo"));
    m_size = spin(this, "sizeMaxiFileAW", 1, 100000, 700);
    // 0 shows a size too small for the sound: Create then beeps, as for any bitrate below 1.
    m_bitrate = spin(this, "videoDebAW", 0, 20000, 1000);
    m_lowRate = new QLabel(t("ToolsWindow115"), this);
    m_lowRate->setObjectName(QStringLiteral("lowRate"));
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_bySize);
    sizeRow->addWidget(m_size);
    form->addRow(t("ToolsWindow116"), sizeRow);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(m_bitrate);
    rateRow->addWidget(m_lowRate, 1);
    form->addRow(t("ToolsWindow117"), rateRow);
    // choices() sends the index of this list, not its text, so adding or moving an entry changes
    // what the tools model receives. The start index 2 is XviD.
    m_codec =
        combo(this, "AWcodecVideo3", {"MS-MPEG4 (DivX 3)", "MPEG-4 (lavc)", "XviD", "H.264"}, 2);
    form->addRow(t("ToolsWindow118"), m_codec);
    m_passes = combo(this, "AWpass3", {t("ToolsWindow119"), t("ToolsWindow120")}, 0);
    form->addRow(t("ToolsWindow121"), m_passes);
}

// The picture: its size (the height may follow the source's ratio), bands or a crop,
// deinterlacing.
void ReencodeSheet::addPictureRows(QFormLayout* form)
{
    const QSize source = m_file.picture;
    // Both boxes clamp the source size to 16 to 4096: a picture 4200 wide would start at 4096.
    m_width = spin(this, "AVIWDim13", 16, 4096, source.width());
    m_height = spin(this, "AVIWDim23", 16, 4096, source.height());
    m_keepRatio = new QPushButton(t("ToolsWindow122"), this);
    m_keepRatio->setObjectName(QStringLiteral("hauteurSuivantLeRatio"));
    auto* sizeBoxes = new QHBoxLayout;
    sizeBoxes->addWidget(m_width);
    sizeBoxes->addWidget(new QLabel(QStringLiteral("x"), this));
    sizeBoxes->addWidget(m_height);
    sizeBoxes->addWidget(m_keepRatio);
    form->addRow(t("ToolsWindow79"), sizeBoxes);
    m_bands = spin(this, "AVIWBdeNoire", 0, 1000, 0);
    form->addRow(t("ToolsWindow123"), m_bands);
    // This one object serves the summary, the preview, the request and the crop window. The window
    // keeps only a reference, so the object must outlive it.
    m_crop = new ReencodeCrop(m_file, this);
    m_cropSummary = new QLabel(this);
    m_cropSummary->setObjectName(QStringLiteral("cropSummary"));
    m_cropButton = new QPushButton(t("ToolsWindow134"), this);
    m_cropButton->setObjectName(QStringLiteral("affCropSettings"));
    m_previewButton = new QPushButton(t("ToolsWindow135"), this);
    m_previewButton->setObjectName(QStringLiteral("previewWithSettings"));
    auto* cropRow = new QHBoxLayout;
    cropRow->addWidget(m_cropSummary, 1);
    cropRow->addWidget(m_cropButton);
    cropRow->addWidget(m_previewButton);
    form->addRow(t("ToolsWindow131"), cropRow);
    m_deinterlace = new QCheckBox(t("ToolsWindow124"), this);
    m_deinterlace->setObjectName(QStringLiteral("deinterLace"));
    form->addRow(QString(), m_deinterlace);
}

// Subtitles burnt in: a file chosen in the open dialog, where they sit, how they are written.
void ReencodeSheet::addSubtitleRows(QFormLayout* form)
{
    m_srtCheck = new QCheckBox(t("ToolsWindow125"), this);
    m_srtCheck->setObjectName(QStringLiteral("srtCheck"));
    m_srtPath = new QLabel(t("TheToolsControl2"), this);
    m_srtPath->setObjectName(QStringLiteral("srtPath"));
    m_srtPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* srtRow = new QHBoxLayout;
    srtRow->addWidget(m_srtCheck);
    srtRow->addWidget(m_srtPath, 1);
    form->addRow(QString(), srtRow);
    m_subPos = spin(this, "subPos", 0, 100, 90);
    m_subPos->setSuffix(QStringLiteral(" %"));
    m_encSub = combo(this, "encSub", ReencodeRules::subtitleCharacterSets(), 0);
    auto* subRow = new QHBoxLayout;
    subRow->addWidget(new QLabel(t("ToolsWindow139"), this));
    subRow->addWidget(m_subPos);
    subRow->addWidget(new QLabel(t("ToolsWindow140"), this));
    subRow->addWidget(m_encSub, 1);
    form->addRow(QString(), subRow);
    // Puts the box, the path and the two subtitle settings in their empty state together.
    showSubtitles(QString());
    // Connected to clicked, which only the user causes, and not to toggled: showSubtitles() calls
    // setChecked() itself and must not open the file dialog again.
    connect(m_srtCheck, &QCheckBox::clicked, this, &ReencodeSheet::onSubtitlesClicked);
}

// The sound: encoded, copied or left out; which track, at what rate, in which channels, how loud.
void ReencodeSheet::addSoundRows(QFormLayout* form)
{
    // A film without tracks starts at mode 2, sound left out, and the disabled menu keeps it
    // there, so soundKbps() gives 0.
    m_audio =
        combo(this, "AWaudioMode", {t("ToolsWindow126"), t("ToolsWindow127"), t("ToolsWindow128")},
              m_tracks > 0 ? 0 : 2);
    m_audio->setEnabled(m_tracks > 0);
    form->addRow(t("ToolsWindow129"), m_audio);
    QStringList numbers;
    for (int i = 1; i <= m_tracks; ++i)
        numbers << QString::number(i);
    // Entries count from 1 while indexes count from 0, so choices() adds 1. The placeholder for a
    // film without sound also yields track 1, sent along with mode 2.
    m_track = combo(this, "numberOfTrackAVIW3",
                    m_tracks > 0 ? numbers : QStringList{t("TheToolsControl8")}, 0);
    form->addRow(t("ToolsWindow104"), m_track);
    // The texts are read back with toInt(), so they must stay plain numbers. Index 3 starts the
    // menu at 128.
    m_audioRate = combo(this, "AWabitrate3",
                        {"64", "96", "112", "128", "160", "192", "224", "256", "320"}, 3);
    form->addRow(t("ToolsWindow105"), m_audioRate);
    m_channels = combo(this, "AWacanaux3",
                       {t("TheToolsControl10"), t("ToolsWindow130"), t("TheToolsControl11")}, 0);
    form->addRow(t("ToolsWindow106"), m_channels);
    // The index is what choices() sends; it equals the text only while the list runs from 0
    // without gaps.
    m_gain = combo(this, "AWagain3", {"0", "1", "2", "3", "4", "5"}, 0);
    form->addRow(t("ToolsWindow107"), m_gain);
}

// Mode 2 leaves the sound out and takes nothing from the target size; the other modes count the
// rate shown in the menu.
int ReencodeSheet::soundKbps() const
{
    return m_audio->currentIndex() == 2 ? 0 : m_audioRate->currentText().toInt();
}

// Runs again inside itself when it changes m_bySize or m_bitrate, since both are connected to it.
// That ends by itself: Qt emits no change signal when the same state or value is set a second
// time.
void ReencodeSheet::refresh()
{
    // An unknown length offers only the typed bitrate.
    const auto computed =
        ReencodeRules::bitrateForSize(m_size->value(), m_file.seconds, soundKbps());
    m_bySize->setEnabled(m_file.seconds > 0);
    // Clearing the box here is what makes reading *computed below valid: the box can stay ticked
    // only when there is a value.
    if (!computed)
        m_bySize->setChecked(false);
    m_size->setEnabled(m_bySize->isChecked());
    m_bitrate->setEnabled(!m_bySize->isChecked());
    if (m_bySize->isChecked())
        m_bitrate->setValue(*computed);
    m_lowRate->setVisible(m_bitrate->value() < ReencodeRules::kLowBitrate);
    // Mode 0 encodes and opens all the sound menus. Mode 1 copies, so only the track can still be
    // chosen. Mode 2 closes them all.
    const bool sound = m_audio->currentIndex() != 2;
    m_track->setEnabled(sound && m_tracks > 0);
    m_audioRate->setEnabled(m_audio->currentIndex() == 0);
    m_channels->setEnabled(m_audio->currentIndex() == 0);
    m_gain->setEnabled(m_audio->currentIndex() == 0);
}

// The one place that changes the subtitle state; an empty path means no subtitles. The path is
// also kept in the "file" property because the label may show a placeholder text, which choices()
// must not take for a file.
void ReencodeSheet::showSubtitles(const QString& file)
{
    m_srtCheck->setChecked(!file.isEmpty());
    m_srtPath->setText(file.isEmpty() ? t("TheToolsControl2") : file);
    m_srtPath->setProperty("file", file);
    m_subPos->setEnabled(!file.isEmpty());
    m_encSub->setEnabled(!file.isEmpty());
}

// Unticking forgets the path, so ticking again asks for a file again.
void ReencodeSheet::onSubtitlesClicked(bool ticked)
{
    if (!ticked) {
        showSubtitles(QString());
        return;
    }
    // The box is ticked once a file is chosen; a cancelled dialog leaves it cleared.
    m_srtCheck->setChecked(false);
    // The answer comes through a callback that may run after the sheet is destroyed. The guarded
    // pointer then reads as null, and the callback must test it before it touches any member.
    QPointer<ReencodeSheet> alive(this);
    m_host.choose(ToolsPanelHost::Ask::File,
                  ToolsUi::fileFilter("ToolsWindow141", {QStringLiteral("srt")}),
                  Settings::string(SettingsKeys::srtFile), [this, alive](const QStringList& files) {
                      if (!alive)
                          return; // the sheet went while the dialog was open
                      if (files.isEmpty()) {
                          showSubtitles(QString());
                          return;
                      }
                      // Remembered so that the next dialog is given this file as its starting
                      // point.
                      Settings::setString(SettingsKeys::srtFile, files.first());
                      showSubtitles(files.first());
                  });
}

void ReencodeSheet::showCrop()
{
    // The text takes its numbers in the order left, right, top, bottom, so its translations must
    // number their places that way.
    const ReencodeCrop::Margins& m = m_crop->margins();
    m_cropSummary->setText(
        m_crop->cropped() ? t("ToolsWindow133").arg(m.left).arg(m.right).arg(m.top).arg(m.bottom)
                          : t("ToolsWindow132"));
}

// Does nothing unless a crop and a band are both set. With a crop and a band of 40, the user is
// alerted and the band becomes 0. Call it before choices(), which would otherwise still read 40.
void ReencodeSheet::cropOrBands(QWidget* over)
{
    if (!m_crop->cropped() || m_bands->value() == 0)
        return;
    m_host.alert(QStringLiteral("cropAndBands"), t("TheToolsControl77"), t("TheToolsControl78"),
                 over);
    m_bands->setValue(0);
}

// Reads the widgets whether enabled or not, so a copied or absent sound still carries a rate,
// channels and gain; the audio mode goes along to tell them apart.
TheToolsControl::Reencode ReencodeSheet::choices() const
{
    TheToolsControl::Reencode r;
    r.bitrate = m_bitrate->value();
    r.codec = m_codec->currentIndex();
    r.twoPasses = m_passes->currentIndex() == 1;
    r.size = QSize(m_width->value(), m_height->value());
    r.band = m_bands->value();
    r.deinterlace = m_deinterlace->isChecked();
    r.srt = m_srtPath->property("file").toString();
    r.subPos = m_subPos->value();
    r.subEnc = m_encSub->currentText();
    r.audio = m_audio->currentIndex();
    r.track = m_track->currentIndex() + 1;
    r.audioBitrate = m_audioRate->currentText().toInt();
    r.channels = m_channels->currentIndex();
    r.gain = m_gain->currentIndex();
    // Comes last so that the crop is applied to a request whose other fields are already filled.
    m_crop->applyTo(r);
    return r;
}

// The adapted size goes into this request only; the width and height boxes keep their values, so
// trying a crop does not change the sheet. A preview that cannot start is answered with a beep.
void ReencodeSheet::preview(bool adapted)
{
    cropOrBands(this);
    TheToolsControl::Reencode r = choices();
    if (adapted)
        r.size = m_crop->adaptedSize(r.size);
    if (!m_crop->preview(r))
        DesktopServices::instance().beep();
}

// open() returns at once, so everything that depends on the user's answer sits in the handlers
// connected before it. The window deletes itself on closing and must not be kept in a member.
void ReencodeSheet::onCrop()
{
    auto* window = new ReencodeCropWindow(*m_crop, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &ReencodeCropWindow::previewRequested, this,
            [this, window] { preview(window->adaptSize()); });
    // The summary is refreshed after a cancel too, because the window works directly on the shared
    // margins. The size boxes change only when the window was accepted with adaptSize() on.
    connect(window, &QDialog::finished, this, [this, window](int result) {
        if (result == QDialog::Accepted && window->adaptSize()) {
            const QSize adapted = m_crop->adaptedSize(QSize(m_width->value(), m_height->value()));
            m_width->setValue(adapted.width());
            m_height->setValue(adapted.height());
        }
        showCrop();
    });
    window->open();
    // The picture comes once the window is on the screen: the player takes a moment.
    QTimer::singleShot(0, window, [window] { window->browse(kFirstCropPicture); });
}

// A result that was created, or refused with a reason, goes out through taskAsked; this method
// does not close the sheet itself.
void ReencodeSheet::onConfirm()
{
    cropOrBands(nullptr); // the sheet closes: the alert stays on the window
    const TheToolsControl::Result result = m_tools.createReencodeTask(m_file, choices());
    if (!result.created && result.reason.isEmpty())
        return; // a beep: the sheet stays for another choice
    emit taskAsked(result);
}
