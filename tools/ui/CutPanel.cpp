/*
 * Connects the form that cuts a film in two to the tools model, which holds the file and the cut
 * point. A chosen or dropped file goes to inspectCutFile, and the model's cutFileChanged signal
 * runs refresh, which rewrites the shown details. However the cut point is chosen (typed in the
 * field, middle, preview slider or time sheet), it is set in the model first and then read back
 * with mark() into the field. Create reads the visible tab to tell a cut at a time from a cut at a
 * size.
 */
#include "tools/ui/CutPanel.h"

#include "analysis/ui/TimeSheet.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "platform/DesktopServices.h"
#include "tools/ManualCut.h"
#include "tools/ui/ToolsUi.h"
#include "ui_CutPanel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

using ToolsUi::t;

namespace {

// The size presets: what the list shows, and the value the tools model reads.
struct SizePreset
{
    // Either a localization key, known by its "ToolsWindow" prefix, or a label shown as it stands.
    const char* text;
    // Kept as the list item's data and handed to presetSize as text, so it need not be a number.
    const char* value;
};
// The first entry is the title that the list shows at rest: onPresetActivated ignores index 0, so
// its value is not used.
const SizePreset kSizePresets[] = {{"ToolsWindow18", ""},        {"650 MB (CD)", "650"},
                                   {"700 MB (CD)", "700"},       {"800 MB (CD)", "800"},
                                   {"ToolsWindow49", "0.5"},     {"4300 MB (DVD)", "4300"},
                                   {"ToolsWindow50", "millions"}};

} // namespace

// setupUi creates the widgets behind p, so everything that touches them has to come after it.
CutPanel::CutPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent)
    : ToolsPanel(tools, host, parent), m_form(std::make_unique<Ui::CutPanel>())
{
    Ui::CutPanel& p = *m_form;
    p.setupUi(this);
    formReady();
    takeDropsOn(this);
    fillSizePresets();
    connect(p.chooseCutFile, &QPushButton::clicked, this, [this] {
        m_host.choose(ToolsPanelHost::Ask::File,
                      ToolsUi::fileFilter("ToolsWindow51", {QStringLiteral("avi")}), {},
                      [this](const QStringList& files) {
                          if (!files.isEmpty())
                              m_tools.inspectCutFile(files.first());
                      });
    });
    connect(&m_tools, &TheToolsControl::cutFileChanged, this, &CutPanel::refresh);
    // A file dropped on the panel is the file to cut, even over these two fields.
    p.markField->setAcceptDrops(false);
    p.markSizeField->setAcceptDrops(false);
    // Runs on Return or when the field loses the focus, not at each key. The field then shows the
    // mark as the model holds it, which may differ from what was typed.
    connect(p.markField, &QLineEdit::editingFinished, this, [this] {
        m_tools.setMark(m_form->markField->text());
        m_form->markField->setText(m_tools.mark());
    });
    // The list works as a menu: it goes back to its title at once, while item keeps the row
    // chosen. activated comes only from the user, so setCurrentIndex does not call this again.
    connect(p.actPopup, qOverload<int>(&QComboBox::activated), this, [this](int item) {
        m_form->actPopup->setCurrentIndex(0);
        cutPointAction(item);
    });
    connect(p.preregCut, qOverload<int>(&QComboBox::activated), this, &CutPanel::onPresetActivated);
    chooseFolderWith(
        p.cutDestChoose, [this] { return m_tools.cutFolder(); },
        [this](const QString& f) { m_tools.setCutFolder(f); });
    connect(p.cutTab, &QTabWidget::currentChanged, this,
            [] { NotificationCenter::instance().post(NotificationNames::updateTrackingMain); });
    // The size is passed whichever tab is in front; the first argument, true on the time tab,
    // tells the model which kind of cut is wanted.
    connect(p.createCut, &QPushButton::clicked, this, [this] {
        m_host.afterCreate(m_tools.createCutTask(
            m_form->cutTab->currentWidget() == m_form->cutAtTime, m_form->precisement->isChecked(),
            m_form->markSizeField->value()));
    });
    searchWith(p.spotlightBTN2, 2);
}

// Defined here because the unique_ptr must see the complete Ui::CutPanel to delete it, and the
// header only declares that class.
CutPanel::~CutPanel() = default;

void CutPanel::fillSizePresets()
{
    m_form->preregCut->clear();
    for (const SizePreset& preset : kSizePresets) {
        const QString text = QString::fromLatin1(preset.text);
        m_form->preregCut->addItem(text.startsWith(QLatin1String("ToolsWindow")) ? tr_key(text)
                                                                                 : text,
                                   QString::fromLatin1(preset.value));
    }
}

// Turns a preset into a size in the field. Row 3, for example, carries "800": presetSize gets that
// text with the field's current value, and what it returns becomes the new size.
void CutPanel::onPresetActivated(int item)
{
    Ui::CutPanel& p = *m_form;
    // Back to the title before the checks, so that the list rests there even when the choice is
    // refused.
    p.preregCut->setCurrentIndex(0);
    if (item <= 0)
        return;
    if (!m_tools.cutFileReady()) {
        DesktopServices::instance().beep();
        return;
    }
    const QString value = p.preregCut->itemData(item).toString();
    p.markSizeField->setValue(m_tools.presetSize(value, p.markSizeField->value()));
    // Brings the size tab to the front, since Create takes the kind of cut from the current tab.
    p.cutTab->setCurrentWidget(p.cutBySize);
}

// Rewrites the fields from the model alone, so it can run at any time; without a file the name and
// the size show placeholder texts.
void CutPanel::refresh()
{
    Ui::CutPanel& p = *m_form;
    const TheToolsControl::CutFile& file = m_tools.cutFile();
    p.fileToCutNameField->setText(file.path.isEmpty() ? t("TheToolsControl2") : file.name);
    p.fileToCutNameField->setToolTip(file.path);
    p.fileDuree->setText(file.duree);
    p.fileDim->setText(file.dim);
    p.fileRate->setText(file.rate);
    p.fileSize->setText(file.sizeText.isEmpty() ? t("TheToolsControl28") : file.sizeText);
    p.markField->setText(m_tools.mark());
    p.analyseCutFileProgress->setVisible(file.inspecting);
    p.analyseCutFileStatus->setText(file.inspecting ? t("TheToolsControl48") : QString());
    ToolsUi::showFileIcon(p.iconeView, file.path);
}

void CutPanel::refreshFolders()
{
    ToolsUi::showFolder(m_form->cutDestField, m_tools.cutFolder());
}

void CutPanel::dropFile(const QString& path)
{
    if (TheToolsControl::accepts(TheToolsControl::Panel::Cut, path))
        m_tools.inspectCutFile(path);
    else
        ToolsPanel::dropFile(path);
}

// The same test as dropFile makes, so a file from the finder and a dropped one are judged alike.
bool CutPanel::takesFoundFile(const QString& path) const
{
    return TheToolsControl::accepts(TheToolsControl::Panel::Cut, path);
}

// Returns the sheet it opened, or null when none opened: a row outside 1 to 3, no file ready, the
// middle (set at once), or a film that cannot be previewed.
QDialog* CutPanel::cutPointAction(int item)
{
    if (item < 1 || item > 3)
        return nullptr;
    if (!m_tools.cutFileReady()) {
        DesktopServices::instance().beep();
        return nullptr;
    }
    switch (item) {
    case 1:
        m_tools.setMarkMiddle();
        m_form->markField->setText(m_tools.mark());
        return nullptr;
    case 2:
        return openPreviewSheet();
    default:
        return openTimeSheet();
    }
}

// open() returns at once, so the answer comes later through timeChosen. The sheet deletes itself
// when closed, so a caller must not keep the pointer beyond that.
QDialog* CutPanel::openTimeSheet()
{
    auto* sheet = new TimeSheet(t("ToolsWindow45"),
                                {QStringLiteral("manualHeures"), QStringLiteral("manualMinutes"),
                                 QStringLiteral("manualSecondes")},
                                window());
    sheet->setObjectName(QStringLiteral("manualCutWin"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &TimeSheet::timeChosen, sheet, [this, sheet](int h, int m, int s) {
        if (m_tools.setMarkTyped(h, m, s)) {
            m_form->markField->setText(m_tools.mark());
            sheet->accept();
            return;
        }
        // Beyond the film: the sheet stays for another time.
        m_host.alert(QStringLiteral("timeBeyondFilm"), t("TheToolsControl46"),
                     t("TheToolsControl47"), sheet);
    });
    sheet->open();
    return sheet;
}

// Builds the sheet where a slider, in whole seconds, moves the cut point and a still shows the
// place.
QDialog* CutPanel::openPreviewSheet()
{
    const TheToolsControl::CutFile& file = m_tools.cutFile();
    if (!ManualCut::scrubbable(double(file.seconds))) {
        DesktopServices::instance().beep();
        m_host.alert(QStringLiteral("noPreview"), t("TheToolsControl49"), t("TheToolsControl50"));
        return nullptr;
    }
    QDialog* sheet =
        ToolsUi::newSheet(window(), QStringLiteral("previewCutWin"), t("ToolsWindow42"));
    auto* layout = new QVBoxLayout(sheet);
    auto* note = new QLabel(t("ToolsWindow43"));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("movieCut"));
    picture->setMinimumSize(360, 240);
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture, 1);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("sliderCut"));
    slider->setRange(0, int(file.seconds));
    // A page is a twentieth of the film but at least one second: 5400 seconds give 270, while 15
    // seconds would give 0 and are raised to 1.
    slider->setPageStep(qMax(1, int(file.seconds / 20)));
    layout->addWidget(slider);
    auto* marker = new QLabel(m_tools.mark());
    marker->setObjectName(QStringLiteral("sliderMark"));
    marker->setAlignment(Qt::AlignCenter);
    layout->addWidget(marker);
    auto* buttons = new QDialogButtonBox;
    QPushButton* use = buttons->addButton(t("ToolsWindow44"), QDialogButtonBox::AcceptRole);
    use->setObjectName(QStringLiteral("valideCut"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);

    // Drawing a frame runs the player: only where the slider rests, not at every step.
    auto* settle = new QTimer(sheet);
    settle->setSingleShot(true);
    settle->setInterval(250);
    // A copy, because file refers to the model's current file, which can change while the sheet is
    // open.
    const QString path = file.path;
    connect(settle, &QTimer::timeout, sheet, [sheet, picture, slider, path] {
        ManualCut::drawFrameAt(path, slider->value(), sheet, [picture](const QString& frame) {
            const QPixmap pixmap(frame);
            // The frame could not be loaded as an image, so a dash stands in its place.
            if (pixmap.isNull()) {
                picture->setText(QStringLiteral("—"));
                return;
            }
            picture->setPixmap(
                pixmap.scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        });
    });
    // The model's mark follows the slider at once, so the sheet's button has only to close it.
    // Each move restarts the timer, and the frame is drawn 250 ms after the last one.
    connect(slider, &QSlider::valueChanged, sheet, [this, marker, settle](int seconds) {
        m_tools.setMarkAt(seconds);
        m_form->markField->setText(m_tools.mark());
        marker->setText(m_tools.mark());
        settle->start();
    });
    {
        // The sheet opens where the marker stands.
        const QStringList parts = m_tools.mark().split(QLatin1Char(':'));
        // Hours, minutes and seconds become whole seconds: "01:02:03.5" gives 3600 + 120 + 3 =
        // 3723. A missing part counts as 0.
        const int at = parts.value(0).toInt() * 3600 + parts.value(1).toInt() * 60 +
                       int(parts.value(2).toDouble());
        // Without the blocker, placing the slider would write its whole second back as the mark
        // and lose a fraction such as the .5 above.
        const QSignalBlocker quiet(slider);
        slider->setValue(qBound(0, at, slider->maximum()));
    }
    // The blocked signal did not start the timer, so the first picture is asked for here.
    settle->start();
    sheet->open();
    return sheet;
}
