/*
 * Lets the user pick a sound file and convert it with a chosen codec, bitrate, frequency and
 * channels. A chosen or dropped file goes to the tools model for inspection, and its
 * soundFileChanged signal brings refresh() to show the details. fillRates() limits the two rate
 * menus to what the selected codec allows, and the create button reads the menus as they stand.
 */
#include "tools/ui/SoundPanel.h"

#include "foundation/SettingsKeys.h"
#include "tools/ui/ToolsUi.h"
#include "ui_SoundPanel.h"

SoundPanel::SoundPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent)
    : ToolsPanel(tools, host, parent), m_form(std::make_unique<Ui::SoundPanel>())
{
    Ui::SoundPanel& p = *m_form;
    p.setupUi(this);
    formReady();
    takeDropsOn(this);
    chooseFileWith(p.chooseSoundFile, "ToolsWindow53",
                   {QStringLiteral("mp3"), QStringLiteral("mp2"), QStringLiteral("wav"),
                    QStringLiteral("wma"), QStringLiteral("ogg"), QStringLiteral("ac3")},
                   SettingsKeys::soundFile,
                   [this](const QString& f) { m_tools.inspectSoundFile(f); });
    connect(&m_tools, &TheToolsControl::soundFileChanged, this, &SoundPanel::refresh);
    p.codecSoundDest->setCurrentIndex(0);
    // The first fill is called by hand, since the connection is made only afterwards.
    fillRates();
    connect(p.codecSoundDest, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SoundPanel::fillRates);
    chooseFolderWith(
        p.soundDestChoose, [this] { return m_tools.soundFolder(); },
        [this](const QString& f) { m_tools.setSoundFolder(f); });
    connect(p.createSound, &QPushButton::clicked, this, [this] {
        m_host.afterCreate(m_tools.createSoundTask(m_form->codecSoundDest->currentIndex() == 1,
                                                   m_form->canauxSoundDest->currentIndex() == 1,
                                                   m_form->debitSoundDest->currentText().toInt(),
                                                   m_form->freqSoundDest->currentText().toInt()));
    });
    searchWith(p.spotlightBTN5, 5);
}

SoundPanel::~SoundPanel() = default;

void SoundPanel::fillRates()
{
    // Index 1 of the codec menu is AC3, the same test that the create button uses.
    const bool ac3 = m_form->codecSoundDest->currentIndex() == 1;
    const auto refill = [](QComboBox* menu, const QStringList& values, const QString& wanted,
                           const QString& otherwise) {
        // Read before clear(), which would lose the choice. An empty menu starts from the wanted
        // value; otherwise the choice survives if the new list still has it. A bitrate above 320
        // chosen for AC3 falls to 320 on the change to MP3, and a frequency below 32000 becomes
        // 48000 on the change to AC3.
        const QString kept = menu->currentText().isEmpty() ? wanted : menu->currentText();
        menu->clear();
        menu->addItems(values);
        menu->setCurrentText(values.contains(kept) ? kept : otherwise);
    };
    QStringList rates, frequencies;
    for (const QString& rate : TheToolsControl::soundBitrates()) {
        if (ac3 || rate.toInt() <= 320)
            rates << rate;
    }
    for (const QString& frequency : TheToolsControl::soundRates()) {
        if (!ac3 || frequency.toInt() >= 32000)
            frequencies << frequency;
    }
    refill(m_form->debitSoundDest, rates, QStringLiteral("192"), QStringLiteral("320"));
    refill(m_form->freqSoundDest, frequencies, QStringLiteral("44100"), QStringLiteral("48000"));
}

void SoundPanel::refresh()
{
    Ui::SoundPanel& p = *m_form;
    const TheToolsControl::SoundFile& file = m_tools.soundFile();
    p.soundFileCodec->setText(file.path.isEmpty() ? ToolsUi::t("TheToolsControl2") : file.name);
    p.soundFileCodec->setToolTip(file.path);
    p.soundFileDuree->setText(file.duree);
    p.soundFileFreq->setText(file.freq);
    p.soundFileDebit->setText(file.debit);
    ToolsUi::showFileIcon(p.soundIconeView, file.path);
}

void SoundPanel::refreshFolders()
{
    ToolsUi::showFolder(m_form->soundDestField, m_tools.soundFolder());
}

void SoundPanel::dropFile(const QString& path)
{
    // Checked here so that a file of another kind goes to the base class instead of replacing the
    // current sound.
    if (TheToolsControl::accepts(TheToolsControl::Panel::Sound, path))
        m_tools.inspectSoundFile(path);
    else
        ToolsPanel::dropFile(path);
}

bool SoundPanel::takesFoundFile(const QString& path) const
{
    return TheToolsControl::accepts(TheToolsControl::Panel::Sound, path);
}
