/*
 * Runs the panel for one film at a time: a chosen or dropped file goes to the workshop object for
 * inspection, whose signals bring refreshWorkshop back to redraw the form from the workshop's
 * state. Rebuild and video tasks are made straight from the buttons, while the other tasks pass
 * through a sheet that emits taskAsked and is closed by afterSheetTask. Results go to the host,
 * which also provides the choosers and alerts. The sheet openers check the file again themselves,
 * because they are public and can be called without the buttons that refreshWorkshop disables.
 */
#include "tools/ui/WorkshopPanel.h"

#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "platform/DesktopServices.h"
#include "tools/ui/ReencodeSheet.h"
#include "tools/ui/ToolsUi.h"
#include "tools/ui/WorkshopDetailsSheet.h"
#include "tools/ui/WorkshopSoundSheet.h"
#include "ui_WorkshopPanel.h"

#include <QFileInfo>

using ToolsUi::t;

WorkshopPanel::WorkshopPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent)
    : ToolsPanel(tools, host, parent), m_form(std::make_unique<Ui::WorkshopPanel>())
{
    Ui::WorkshopPanel& p = *m_form;
    p.setupUi(this);
    formReady();
    takeDropsOn(this);
    // Entries that came with the form are dropped, so the list holds just the codes the workshop
    // knows.
    p.fourcc->clear();
    p.fourcc->addItems(::Workshop::fourccCodes());
    connect(p.completEncBtn, &QPushButton::clicked, this, &WorkshopPanel::openReencodeSheet);
    // The flag tells the two tasks apart: false rebuilds the film, true (the next button) takes
    // its video alone.
    connect(p.reconstruireFilmBTN, &QPushButton::clicked, this,
            [this] { m_host.afterCreate(m_tools.createRebuildTask(m_workshop.file(), false)); });
    connect(p.extractVideoBTN, &QPushButton::clicked, this,
            [this] { m_host.afterCreate(m_tools.createRebuildTask(m_workshop.file(), true)); });
    connect(p.rencOnlyAudioBTN, &QPushButton::clicked, this, &WorkshopPanel::openReencAudioSheet);
    connect(p.extractAudioBTN, &QPushButton::clicked, this, &WorkshopPanel::openExtractAudioSheet);
    connect(p.AVIWDestChoose, &QPushButton::clicked, this, [this] {
        m_host.choose(ToolsPanelHost::Ask::Folder, {}, m_tools.workshopFolder(),
                      [this](const QStringList& folders) {
                          // An empty answer leaves the setting as it was; the refresh below then
                          // shows the same folder again.
                          if (!folders.isEmpty())
                              m_tools.setWorkshopFolder(folders.first());
                          refreshWorkshop();
                      });
    });
    connect(&m_workshop, &::Workshop::fileChanged, this, &WorkshopPanel::refreshWorkshop);
    connect(p.chooseWorkshopFile, &QPushButton::clicked, this, [this] {
        m_host.choose(
            ToolsPanelHost::Ask::File,
            ToolsUi::fileFilter("ToolsWindow103", {QStringLiteral("avi"), QStringLiteral("mpg"),
                                                   QStringLiteral("mpeg"), QStringLiteral("mov")}),
            Settings::string(SettingsKeys::openAVIW), [this](const QStringList& files) {
                if (files.isEmpty())
                    return;
                // The folder is remembered, not the file, so that the next search starts there. It
                // is saved before the file is handed on, whether or not the file turns out to be
                // accepted.
                Settings::setString(SettingsKeys::openAVIW, QFileInfo(files.first()).path());
                dropFiles(files);
            });
    });
    connect(p.fourccChange, &QPushButton::clicked, this, [this] {
        // A started change ends later, with fourccChanged; the refresh here shows the busy state
        // meanwhile. With another answer the form is left as it is.
        if (m_workshop.changeFourcc(m_form->fourcc->currentText()) == ::Workshop::Change::Started)
            refreshWorkshop();
    });
    // The end of a FourCC change, good or bad. The refresh comes first, so that the form already
    // shows the current state behind an alert.
    connect(&m_workshop, &::Workshop::fourccChanged, this, [this](bool changed) {
        refreshWorkshop();
        if (!changed)
            m_host.alert(QStringLiteral("fourccNotChanged"), t("ToolsWindow102"),
                         m_workshop.lastFailure());
    });
    connect(p.moreinfoBTN, &QPushButton::clicked, this, &WorkshopPanel::openDetails);
    // Puts the form in its state without a file, with the actions disabled, before anything has
    // been inspected.
    refreshWorkshop();
    searchWith(p.spotlightBTN1, 1);
}

WorkshopPanel::~WorkshopPanel() = default;

// Redraws the form from the workshop's state and the folder setting and keeps nothing of its own,
// so it can be called at any moment, with or without a file.
void WorkshopPanel::refreshWorkshop()
{
    Ui::WorkshopPanel& p = *m_form;
    const ::Workshop::File& file = m_workshop.file();
    // A file in which ffmpeg found no picture offers nothing: the panel says why.
    const QString notAFilm =
        m_workshop.hasFile() && !file.inspecting ? ::Workshop::notAFilm(file) : QString();
    // Common condition of the buttons: a file is there, its inspection is over and it is a film.
    // For a file without a picture notAFilm holds the reason, so ready is false and the same text
    // appears in the progress field below.
    const bool ready = m_workshop.hasFile() && !file.inspecting && notAFilm.isEmpty();
    p.AVIWFileName->setText(file.path.isEmpty() ? t("TheToolsControl2") : file.name);
    p.AVIWFileName->setToolTip(file.path);
    p.AVIWDuree->setText(file.duree);
    p.AVIWRate->setText(file.rate);
    p.AVIWDim->setText(file.dim);
    p.AVIWSize->setText(file.sizeText.isEmpty() ? t("TheToolsControl28") : file.sizeText);
    const ::Workshop::Actions actions = ::Workshop::actionsFor(file.kind);
    p.AVIWfourcc->setText(actions.fourcc ? file.fourcc : QStringLiteral("----"));
    p.fourcc->setEnabled(ready && actions.fourcc);
    // Changing the code needs one condition more than the list of codes: no operation may be
    // running in the workshop.
    p.fourccChange->setEnabled(ready && actions.fourcc && !m_workshop.isBusy());
    p.moreinfoBTN->setEnabled(ready && actions.details);
    p.reconstruireFilmBTN->setEnabled(ready && actions.rebuild);
    p.extractVideoBTN->setEnabled(ready && actions.extractVideo);
    p.rencOnlyAudioBTN->setEnabled(ready && actions.audioOnly);
    p.extractAudioBTN->setEnabled(ready && actions.extractAudio);
    p.completEncBtn->setEnabled(ready && actions.reencode);
    // The workshop's destination is shown in full, as its setting holds it.
    p.progAVIWDestField->setText(m_tools.workshopFolder());
    p.progAVIWDestField->setToolTip(m_tools.workshopFolder());
    // While busy, the waiting text takes the place of the reason in notAFilm; once idle, the field
    // shows that reason, or nothing for a usable film.
    const bool busy = file.inspecting || m_workshop.isBusy();
    p.progAVIW->setVisible(busy);
    p.progAVIWField->setText(busy ? t("TheToolsControl29") : notAFilm);
    ToolsUi::showFileIcon(p.AVIWIcone, file.path);
}

// A kind of file the workshop does not accept is left to the base class. An accepted one is only
// handed over for inspection here: the form changes when the workshop signals it.
void WorkshopPanel::dropFile(const QString& path)
{
    if (::Workshop::accepts(path))
        m_workshop.inspect(path);
    else
        ToolsPanel::dropFile(path);
}

bool WorkshopPanel::takesFoundFile(const QString& path) const
{
    return ::Workshop::accepts(path);
}

// Tells that a file is there and its inspection is over. It does not ask whether the file is a
// film; refreshWorkshop adds that for the buttons.
bool WorkshopPanel::fileReady() const
{
    return m_workshop.hasFile() && !m_workshop.file().inspecting;
}

QDialog* WorkshopPanel::openDetails()
{
    if (!fileReady()) {
        DesktopServices::instance().beep();
        return nullptr;
    }
    auto* sheet = new WorkshopDetailsSheet(m_workshop.file(), window());
    // open() returns at once, so the caller gets the sheet while it is still showing; the null
    // returned above means that no sheet was opened.
    sheet->open();
    return sheet;
}

// Common end of the sound and re-encoding sheets. The sheet closes before the host tells the
// result, so a message does not come up behind it. The film is forgotten only when the task was
// created: after a refusal it stays, and the user can try again.
void WorkshopPanel::afterSheetTask(QDialog* sheet, const TheToolsControl::Result& result)
{
    sheet->accept();
    m_host.afterCreate(result);
    if (result.created)
        m_workshop.forget();
}

QDialog* WorkshopPanel::openReencAudioSheet()
{
    return openSoundSheet(false);
}

QDialog* WorkshopPanel::openExtractAudioSheet()
{
    return openSoundSheet(true);
}

QDialog* WorkshopPanel::openSoundSheet(bool extract)
{
    if (!fileReady()) {
        DesktopServices::instance().beep();
        return nullptr;
    }
    // The count is taken when the sheet opens and fills its list of track numbers. Zero is refused
    // here, as the sheet needs at least one track.
    const int tracks = int(::Workshop::details(m_workshop.file()).tracks.size());
    if (tracks == 0) {
        DesktopServices::instance().beep();
        m_host.alert(QStringLiteral("noSoundTrack"), t("TheToolsControl16"),
                     t(extract ? "TheToolsControl17" : "TheToolsControl18"));
        return nullptr;
    }
    auto* sheet =
        new WorkshopSoundSheet(extract ? WorkshopSoundSheet::Extract : WorkshopSoundSheet::Reencode,
                               tracks, m_workshop, m_tools, window());
    connect(
        sheet, &WorkshopSoundSheet::taskAsked, this,
        [this, sheet](const TheToolsControl::Result& result) { afterSheetTask(sheet, result); });
    sheet->open();
    return sheet;
}

// Asks more than fileReady: the film must also have a picture, since the whole film is to be
// re-encoded.
QDialog* WorkshopPanel::openReencodeSheet()
{
    const ::Workshop::File& file = m_workshop.file();
    if (!m_workshop.hasFile() || file.inspecting || file.picture.isEmpty()) {
        DesktopServices::instance().beep();
        return nullptr;
    }
    auto* sheet = new ReencodeSheet(file, m_tools, m_host, window());
    connect(
        sheet, &ReencodeSheet::taskAsked, this,
        [this, sheet](const TheToolsControl::Result& result) { afterSheetTask(sheet, result); });
    sheet->open();
    return sheet;
}
