/*
 * Connects the OGM form to the tools model: the chosen or dropped film and the folder are stored
 * there, and Create sends only the three track choices.
 */
#include "tools/ui/OgmPanel.h"

#include "foundation/SettingsKeys.h"
#include "tools/ui/ToolsUi.h"
#include "ui_OgmPanel.h"

using ToolsUi::t;

OgmPanel::OgmPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent)
    : ToolsPanel(tools, host, parent), m_form(std::make_unique<Ui::OgmPanel>())
{
    Ui::OgmPanel& p = *m_form;
    p.setupUi(this);
    formReady();
    takeDropsOn(this);
    chooseFileWith(p.chooseOgmFile, "ToolsWindow54", {QStringLiteral("ogm")}, SettingsKeys::ogmFile,
                   [this](const QString& f) { m_tools.setOgmFile(f); });
    chooseFolderWith(
        p.ogmDestChoose, [this] { return m_tools.ogmFolder(); },
        [this](const QString& f) { m_tools.setOgmFolder(f); });
    connect(p.createOgm, &QPushButton::clicked, this, &OgmPanel::onCreate);
}

OgmPanel::~OgmPanel() = default;

void OgmPanel::onCreate()
{
    Ui::OgmPanel& p = *m_form;
    const TheToolsControl::Result result = m_tools.createOgmTask(
        p.ogmVideoCheck->isChecked(), p.ogmAudioCheck->isChecked(), p.ogmSubCheck->isChecked());
    // This refusal is recognized by its translated text, so both sides must use the same key. It
    // gets an alert of its own; other failures go on to afterCreate.
    if (!result.created && result.reason == t("TheToolsControl37")) {
        m_host.alert(QStringLiteral("nothingToExtract"), result.reason, t("TheToolsControl38"));
        return;
    }
    if (result.created) {
        // After a success all three tracks are checked again, ready for the next film; after a
        // failure the user's choice stays.
        for (QCheckBox* box : {p.ogmVideoCheck, p.ogmAudioCheck, p.ogmSubCheck})
            box->setChecked(true);
    }
    m_host.afterCreate(result);
}

void OgmPanel::refreshFolders()
{
    ToolsUi::showFolder(m_form->ogmDestField, m_tools.ogmFolder());
    ToolsUi::showFileName(m_form->ogmFileField, m_tools.ogmFile());
}

void OgmPanel::dropFile(const QString& path)
{
    m_tools.setOgmFile(path); // the tools model beeps at a file it does not take
}
