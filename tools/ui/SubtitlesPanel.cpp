/*
 * Converts an SRT file to another subtitle format and shows the state of a subtitle editor that
 * can be launched or downloaded. SubtitleControl holds the state; its change signals lead to
 * refreshSubtitles(), which redraws the fields from it. A conversion goes from onConvert() through
 * the host's save dialog to convert(), and its end arrives later in onConversionFinished().
 */
#include "tools/ui/SubtitlesPanel.h"

#include "platform/DesktopServices.h"
#include "tools/ui/ToolsUi.h"
#include "ui_SubtitlesPanel.h"

#include <QFileInfo>
#include <QIcon>

using ToolsUi::t;

SubtitlesPanel::SubtitlesPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent)
    : ToolsPanel(tools, host, parent), m_form(std::make_unique<Ui::SubtitlesPanel>())
{
    Ui::SubtitlesPanel& p = *m_form;
    p.setupUi(this);
    formReady();
    takeDropsOn(this);
    p.subFormat->clear();
    p.subFormat->addItems(SubtitleControl::formats());
    connect(&m_subtitles, &SubtitleControl::editorChanged, this, &SubtitlesPanel::refreshSubtitles);
    connect(&m_subtitles, &SubtitleControl::srtFileChanged, this,
            &SubtitlesPanel::refreshSubtitles);
    connect(p.vlmLaunch, &QPushButton::clicked, &m_subtitles, &SubtitleControl::launchEditor);
    connect(p.vlmDownBTN, &QPushButton::clicked, this, &SubtitlesPanel::updateDownloadRequested);
    connect(p.chooseSubFile, &QPushButton::clicked, this, [this] {
        m_host.choose(ToolsPanelHost::Ask::File,
                      ToolsUi::fileFilter("ToolsWindow69", {QStringLiteral("srt")}),
                      SubtitleControl::srtStart(), [this](const QStringList& files) {
                          if (!files.isEmpty())
                              m_subtitles.setSrtFile(files.first());
                      });
    });
    connect(p.convertSub, &QPushButton::clicked, this, &SubtitlesPanel::onConvert);
    connect(&m_subtitles, &SubtitleControl::conversionFinished, this,
            &SubtitlesPanel::onConversionFinished);
    // Fills the form once by hand, as no change signal has come yet.
    refreshSubtitles();
}

SubtitlesPanel::~SubtitlesPanel() = default;

// Kept out of the constructor so that building the panel does not start these checks. Their
// results are not read here; the labels follow when editorChanged arrives.
void SubtitlesPanel::showing()
{
    m_subtitles.refreshEditor();
    m_subtitles.verifyVersion();
}

void SubtitlesPanel::dropFile(const QString& path)
{
    // Only the part after the last dot counts, in any case: "film.fr.SRT" is taken as an SRT file.
    if (QFileInfo(path).suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0)
        m_subtitles.setSrtFile(path);
    else
        ToolsPanel::dropFile(path);
}

void SubtitlesPanel::refreshSubtitles()
{
    Ui::SubtitlesPanel& p = *m_form;
    ToolsUi::showFileName(p.subtField, m_subtitles.srtFile());
    p.vlmVersionoff->setText(m_subtitles.installedText());
    p.vlmVersionon->setText(m_subtitles.announcedText());
    p.vlmDownBTN->setEnabled(m_subtitles.downloadOffered());
    p.vlmLaunch->setEnabled(m_subtitles.editorInstalled());
    // The desktop theme's icon for the editor is preferred, with the panel's own image as the
    // fallback.
    if (m_subtitles.editorInstalled())
        p.vlmIcon->setPixmap(
            QIcon::fromTheme(SubtitleControl::editorName(), ToolsUi::image(QStringLiteral("sub")))
                .pixmap(48, 48));
    else
        p.vlmIcon->clear();
}

void SubtitlesPanel::onConvert()
{
    // Without a source there is nothing to name an output after, so the save dialog is not opened.
    if (m_subtitles.srtFile().isEmpty()) {
        DesktopServices::instance().beep();
        return;
    }
    const QString suggested = m_subtitles.suggestedOutput(m_form->subFormat->currentText());
    m_host.choose(ToolsPanelHost::Ask::SaveSubtitles, {}, suggested,
                  [this](const QStringList& files) {
                      if (files.isEmpty())
                          return;
                      // The previous result goes first, so that it cannot be read as the outcome
                      // of this attempt.
                      m_form->subResult->clear();
                      switch (m_subtitles.convert(files.first())) {
                      case SubtitleControl::Convert::Started:
                          // Only a started conversion disables the button, and
                          // onConversionFinished() enables it again. The refusals below leave it
                          // enabled, so the user can choose another output at once.
                          m_form->convertSub->setEnabled(false);
                          break;
                      case SubtitleControl::Convert::SameFile:
                          m_host.alert(QStringLiteral("subtitlesSameFile"), t("ToolsWindow72"),
                                       t("ToolsWindow73"));
                          break;
                      case SubtitleControl::Convert::NoFolder:
                          m_host.alert(QStringLiteral("subtitlesNoFolder"), t("ToolsWindow72"),
                                       t("ToolsWindow74"));
                          break;
                      case SubtitleControl::Convert::NoConverter:
                          m_host.alert(QStringLiteral("subtitlesNoConverter"), t("ToolsWindow72"),
                                       t("ToolsWindow75"));
                          break;
                      // These two end without an alert and leave the button as it was.
                      case SubtitleControl::Convert::NoSrt:
                      case SubtitleControl::Convert::Busy:
                          break;
                      }
                  });
}

// Enables the button after success and failure alike. Success names the output file without its
// folder; failure gives the exit code.
void SubtitlesPanel::onConversionFinished(bool succeeded)
{
    const SubtitleControl::Conversion& done = m_subtitles.lastConversion();
    m_form->convertSub->setEnabled(true);
    const QString result = succeeded ? t("ToolsWindow70").arg(QFileInfo(done.output).fileName())
                                     : t("ToolsWindow71").arg(done.exitCode);
    m_form->subResult->setText(
        done.messages.isEmpty() ? result : result + QLatin1Char('\n') + done.messages);
    // A failure is shown twice: in the panel, where the text stays until the next attempt, and in
    // an alert with the converter's messages.
    if (!succeeded)
        m_host.alert(QStringLiteral("subtitlesNotConverted"), result, done.messages);
}
