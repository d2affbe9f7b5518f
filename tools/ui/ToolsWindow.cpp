#include "tools/ui/ToolsWindow.h"

#include "analysis/ui/TimeSheet.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/ResourceFolder.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/ui/FormText.h"
#include "platform/DesktopServices.h"
#include "tools/ManualCut.h"
#include "tools/ui/FinderWindow.h"
#include "tools/ui/ReencodeSheet.h"
#include "tools/ui/ToolsUi.h"
#include "tools/ui/WorkshopDetailsSheet.h"
#include "tools/ui/WorkshopSoundSheet.h"
#include "ui_ToolsPanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

// A sheet of the window: closed, it is gone; while open, the window waits for it.
QDialog* newSheet(QWidget* parent, const QString& objectName, const QString& title)
{
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(objectName);
    sheet->setWindowTitle(title);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    return sheet;
}

QIcon image(const QString& name)
{
    return QIcon(ResourceFolder::filePath(QStringLiteral("icons/%1.svg").arg(name)));
}

struct ToolItem
{
    const char* item;
    const char* labelKey;
    const char* tipKey; // nullptr: none
    const char* image;
    const char* bigButton;
    int panel;
    bool ready; // the workshop and the subtitles come with their own panels later
};

// The toolbar's order: the page of all tools, then the tools shown by default, then the others.
const ToolItem kItems[] = {
    {"AllItem", "TheToolsControl68", nullptr, "allTools", nullptr, ToolsWindow::AllTools, true},
    {"EncodeAviItem", "TheToolsControl69", "TheToolsControl70", "divxxvid", "bigWorkshop",
     ToolsWindow::Workshop, true},
    {"CutItem", "TheToolsControl56", "TheToolsControl57", "cut", "bigCut", ToolsWindow::Cut, true},
    {"repairItem", "TheToolsControl60", "TheToolsControl61", "repair", "bigRepair",
     ToolsWindow::Repair, true},
    {"JoinItem", "TheToolsControl58", "TheToolsControl59", "ferAVI", "bigJoin",
     ToolsWindow::JoinAvi, true},
    {"JoinItem2", "TheToolsControl62", "TheToolsControl63", "ferVOB", "bigVob",
     ToolsWindow::JoinVob, true},
    {"AudioItem", "TheToolsControl64", "TheToolsControl65", "audio", "bigAudio", ToolsWindow::Sound,
     true},
    {"AddTrackItem", "TheToolsControl66", "TheToolsControl67", "addsound", "bigAddTrack",
     ToolsWindow::AddTrack, true},
    {"ogmItem", "TheToolsControl71", "TheToolsControl72", "ogm", "bigOgm", ToolsWindow::Ogm, true},
    {"vlmItem", "TheToolsControl79", "TheToolsControl80", "sub", "bigSub", ToolsWindow::Subtitles,
     true},
};

const QStringList kDefaultItems{QStringLiteral("AllItem"), QStringLiteral("EncodeAviItem"),
                                QStringLiteral("CutItem"), QStringLiteral("repairItem")};

// The size presets of the cut panel: what the list shows, and the value the tools model reads.
struct SizePreset
{
    const char* text;
    const char* value;
};
const SizePreset kSizePresets[] = {{"ToolsWindow18", ""},        {"650 MB (CD)", "650"},
                                   {"700 MB (CD)", "700"},       {"800 MB (CD)", "800"},
                                   {"ToolsWindow49", "0.5"},     {"4300 MB (DVD)", "4300"},
                                   {"ToolsWindow50", "millions"}};

QString folderName(const QString& folder)
{
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    return name.isEmpty() ? folder : name;
}

QStringList droppedFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

QString filterFor(const char* key, const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    return QStringLiteral("%1 (%2)").arg(t(key), patterns.join(QLatin1Char(' ')));
}

} // namespace

ToolsWindow::ToolsWindow(TheToolsControl& tools, QWidget* parent)
    : QMainWindow(parent), m_tools(tools), m_panels(std::make_unique<Ui::ToolsPanels>())
{
    setObjectName(QStringLiteral("toolsWindow"));
    setWindowTitle(t("ToolsWindow41"));
    auto* stack = new QStackedWidget(this);
    m_panels->setupUi(stack);
    translateForm(stack);
    setCentralWidget(stack);
    // The window may shrink to a smaller panel, never below what the shown one needs (the others
    // are ignored): the layout keeps its minimum, and raises it when a text of the panel grows,
    // as the editor's versions read after the window took its size.
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    for (int panel = 0; panel < stack->count(); ++panel)
        m_panelSizes << stack->widget(panel)->sizeHint();

    m_choose = [this](Ask kind, const QString& filter, const QString& start,
                      std::function<void(const QStringList&)> done) {
        ToolsUi::askWithDialog(this, kind, filter, start, std::move(done));
    };

    buildToolBar();
    bindPanels();
    // The main window asked for itself: this one leaves as its close box would.
    NotificationCenter::instance().observe(this, NotificationNames::toolsNeedClose,
                                           [this](const Notification&) { close(); });
    // Quitting closes every window, and this one must then let itself be closed.
    qApp->installEventFilter(this);
    showPanel(AllTools);
}

ToolsWindow::~ToolsWindow()
{
    qApp->removeEventFilter(this);
    NotificationCenter::instance().remove(this);
}

// --- Toolbar and panels ---

void ToolsWindow::buildToolBar()
{
    m_toolBar = addToolBar(t("ToolsWindow41"));
    m_toolBar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->toggleViewAction()->setEnabled(false);
    // Which tools the bar shows is the user's choice, kept from one opening to the next.
    const QStringList shown = Settings::exists(SettingsKeys::toolsToolbarItems)
                                  ? Settings::string(SettingsKeys::toolsToolbarItems)
                                        .split(QLatin1Char(','), Qt::SkipEmptyParts)
                                  : kDefaultItems;
    auto* choice = new QMenu(m_toolBar);
    choice->setObjectName(QStringLiteral("toolbarChoice"));
    for (const ToolItem& item : kItems) {
        const QString name = QString::fromLatin1(item.item);
        QAction* action =
            m_toolBar->addAction(image(QString::fromLatin1(item.image)), t(item.labelKey));
        action->setObjectName(name);
        action->setIconText(t(item.labelKey));
        action->setToolTip(item.ready ? (item.tipKey ? t(item.tipKey) : t(item.labelKey))
                                      : t("ToolsWindow40"));
        action->setEnabled(item.ready);
        action->setVisible(shown.contains(name));
        connect(action, &QAction::triggered, this,
                [this, panel = item.panel] { showPanel(panel); });
        if (item.panel == AllTools)
            m_toolBar->addSeparator();

        QAction* toggle = choice->addAction(t(item.labelKey));
        toggle->setObjectName(name + QStringLiteral("Shown"));
        toggle->setCheckable(true);
        toggle->setChecked(action->isVisible());
        connect(toggle, &QAction::toggled, this, [this, action](bool on) {
            action->setVisible(on);
            QStringList visible;
            for (QAction* each : m_toolBar->actions()) {
                if (!each->objectName().isEmpty() && each->isVisible())
                    visible << each->objectName();
            }
            Settings::setString(SettingsKeys::toolsToolbarItems, visible.join(QLatin1Char(',')));
        });

        if (item.bigButton) {
            auto* big = m_panels->alltoolsView->findChild<QToolButton*>(
                QString::fromLatin1(item.bigButton));
            big->setIcon(image(QString::fromLatin1(item.image)));
            big->setProperty("image", QString::fromLatin1(item.image));
            big->setToolTip(action->toolTip());
            big->setEnabled(item.ready);
            connect(big, &QToolButton::clicked, this,
                    [this, panel = item.panel] { showPanel(panel); });
        }
    }
    m_toolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_toolBar, &QWidget::customContextMenuRequested, choice,
            [this, choice](const QPoint& at) { choice->popup(m_toolBar->mapToGlobal(at)); });
}

void ToolsWindow::showPanel(int panel)
{
    QStackedWidget* stack = static_cast<QStackedWidget*>(centralWidget());
    if (panel < 0 || panel >= stack->count() || (m_sized && panel == stack->currentIndex()))
        return;
    m_sized = true;
    for (int other = 0; other < stack->count(); ++other)
        stack->widget(other)->setSizePolicy(
            other == panel ? QSizePolicy::Preferred : QSizePolicy::Ignored,
            other == panel ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    stack->setCurrentIndex(panel);
    if (m_finder)
        m_finder->hide();
    if (panel == Subtitles) {
        m_subtitles.refreshEditor();
        m_subtitles.verifyVersion();
    }
    // The window takes the panel's size, its top edge kept where it is.
    const QSize size = m_panelSizes.value(panel)
                           .expandedTo(stack->widget(panel)->sizeHint())
                           .expandedTo(QSize(520, 0));
    const QPoint topLeft = pos();
    resize(size.width(), size.height() + m_toolBar->sizeHint().height());
    if (isVisible())
        move(topLeft);
    NotificationCenter::instance().post(NotificationNames::updateTrackingMain);
}

int ToolsWindow::currentPanel() const
{
    return static_cast<QStackedWidget*>(centralWidget())->currentIndex();
}

void ToolsWindow::bindPanels()
{
    Ui::ToolsPanels& p = *m_panels;
    for (QWidget* area :
         {static_cast<QWidget*>(p.cutView), static_cast<QWidget*>(p.audioView),
          static_cast<QWidget*>(p.repairView), static_cast<QWidget*>(p.addtrackView),
          static_cast<QWidget*>(p.ogmView), static_cast<QWidget*>(p.vlmView),
          static_cast<QWidget*>(p.aviEncodeView), p.joinList->viewport(), p.vobList->viewport()}) {
        area->setAcceptDrops(true);
        area->installEventFilter(this);
    }
    bindCut();
    bindJoin(false);
    bindJoin(true);
    bindOthers();
    bindSubtitles();
    bindWorkshop();
    const QPushButton* finderButtons[] = {p.spotlightBTN1, p.spotlightBTN2, p.spotlightBTN3,
                                          p.spotlightBTN4, p.spotlightBTN5};
    for (int button = 1; button <= 5; ++button)
        connect(finderButtons[button - 1], &QPushButton::clicked, this,
                [this, button] { searchMedia(button); });
    refreshFolders();
    refreshCut();
    refreshSound();
    refreshJoin(false);
    refreshJoin(true);
}

// --- Cut ---

void ToolsWindow::bindCut()
{
    Ui::ToolsPanels& p = *m_panels;
    p.preregCut->clear();
    for (const SizePreset& preset : kSizePresets) {
        const QString text = QString::fromLatin1(preset.text);
        p.preregCut->addItem(text.startsWith(QLatin1String("ToolsWindow")) ? tr_key(text) : text,
                             QString::fromLatin1(preset.value));
    }
    connect(p.chooseCutFile, &QPushButton::clicked, this, [this] {
        m_choose(Ask::File, filterFor("ToolsWindow51", {QStringLiteral("avi")}), {},
                 [this](const QStringList& files) {
                     if (!files.isEmpty())
                         m_tools.inspectCutFile(files.first());
                 });
    });
    connect(&m_tools, &TheToolsControl::cutFileChanged, this, &ToolsWindow::refreshCut);
    // A file dropped on the panel is the file to cut, even over these two fields.
    p.markField->setAcceptDrops(false);
    p.markSizeField->setAcceptDrops(false);
    connect(p.markField, &QLineEdit::editingFinished, this, [this] {
        m_tools.setMark(m_panels->markField->text());
        m_panels->markField->setText(m_tools.mark());
    });
    connect(p.actPopup, qOverload<int>(&QComboBox::activated), this, [this](int item) {
        m_panels->actPopup->setCurrentIndex(0);
        cutPointAction(item);
    });
    connect(p.preregCut, qOverload<int>(&QComboBox::activated), this, [this](int item) {
        m_panels->preregCut->setCurrentIndex(0);
        if (item <= 0)
            return;
        if (!m_tools.cutFileReady()) {
            DesktopServices::instance().beep();
            return;
        }
        const QString value = m_panels->preregCut->itemData(item).toString();
        m_panels->markSizeField->setValue(
            m_tools.presetSize(value, m_panels->markSizeField->value()));
        m_panels->cutTab->setCurrentWidget(m_panels->cutBySize);
    });
    connect(p.cutDestChoose, &QPushButton::clicked, this, [this] {
        m_choose(Ask::Folder, {}, m_tools.cutFolder(), [this](const QStringList& folders) {
            if (!folders.isEmpty())
                m_tools.setCutFolder(folders.first());
            refreshFolders();
        });
    });
    connect(p.cutTab, &QTabWidget::currentChanged, this,
            [] { NotificationCenter::instance().post(NotificationNames::updateTrackingMain); });
    connect(p.createCut, &QPushButton::clicked, this, [this] {
        afterCreate(m_tools.createCutTask(m_panels->cutTab->currentWidget() == m_panels->cutAtTime,
                                          m_panels->precisement->isChecked(),
                                          m_panels->markSizeField->value()));
    });
}

void ToolsWindow::refreshCut()
{
    Ui::ToolsPanels& p = *m_panels;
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
    showFileIcon(p.iconeView, file.path);
}

QDialog* ToolsWindow::cutPointAction(int item)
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
        m_panels->markField->setText(m_tools.mark());
        return nullptr;
    case 2:
        return openPreviewSheet();
    default:
        return openTimeSheet();
    }
}

QDialog* ToolsWindow::openTimeSheet()
{
    auto* sheet = new TimeSheet(t("ToolsWindow45"),
                                {QStringLiteral("manualHeures"), QStringLiteral("manualMinutes"),
                                 QStringLiteral("manualSecondes")},
                                this);
    sheet->setObjectName(QStringLiteral("manualCutWin"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &TimeSheet::timeChosen, sheet, [this, sheet](int h, int m, int s) {
        if (m_tools.setMarkTyped(h, m, s)) {
            m_panels->markField->setText(m_tools.mark());
            sheet->accept();
            return;
        }
        // Beyond the film: the sheet stays for another time.
        alert(QStringLiteral("timeBeyondFilm"), t("TheToolsControl46"), t("TheToolsControl47"),
              sheet);
    });
    sheet->open();
    return sheet;
}

QDialog* ToolsWindow::openPreviewSheet()
{
    const TheToolsControl::CutFile& file = m_tools.cutFile();
    if (!ManualCut::scrubbable(double(file.seconds))) {
        DesktopServices::instance().beep();
        alert(QStringLiteral("noPreview"), t("TheToolsControl49"), t("TheToolsControl50"));
        return nullptr;
    }
    auto* sheet = newSheet(this, QStringLiteral("previewCutWin"), t("ToolsWindow42"));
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
    const QString path = file.path;
    connect(settle, &QTimer::timeout, sheet, [sheet, picture, slider, path] {
        ManualCut::drawFrameAt(path, slider->value(), sheet, [picture](const QString& frame) {
            const QPixmap pixmap(frame);
            if (pixmap.isNull()) {
                picture->setText(QStringLiteral("—"));
                return;
            }
            picture->setPixmap(
                pixmap.scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        });
    });
    connect(slider, &QSlider::valueChanged, sheet, [this, marker, settle](int seconds) {
        m_tools.setMarkAt(seconds);
        m_panels->markField->setText(m_tools.mark());
        marker->setText(m_tools.mark());
        settle->start();
    });
    {
        // The sheet opens where the marker stands.
        const QStringList parts = m_tools.mark().split(QLatin1Char(':'));
        const int at = parts.value(0).toInt() * 3600 + parts.value(1).toInt() * 60 +
                       int(parts.value(2).toDouble());
        const QSignalBlocker quiet(slider);
        slider->setValue(qBound(0, at, slider->maximum()));
    }
    settle->start();
    sheet->open();
    return sheet;
}

// --- Join lists ---

void ToolsWindow::bindJoin(bool vob)
{
    Ui::ToolsPanels& p = *m_panels;
    QPushButton* add = vob ? p.addVob : p.addAvi;
    QPushButton* remove = vob ? p.removeVob : p.removeAvi;
    QPushButton* sort = vob ? p.sortVob : p.sortAvi;
    QPushButton* destination = vob ? p.chooseVobDest : p.chooseAviDest;
    connect(add, &QPushButton::clicked, this, [this, vob] {
        const QString start =
            Settings::string(vob ? SettingsKeys::addedToJoin2 : SettingsKeys::addedToJoin);
        m_choose(Ask::Files,
                 vob ? filterFor("ToolsWindow52", {QStringLiteral("vob")})
                     : filterFor("ToolsWindow51", {QStringLiteral("avi")}),
                 start, [this, vob](const QStringList& files) {
                     if (!files.isEmpty())
                         m_tools.addToJoin(vob, files);
                 });
    });
    connect(remove, &QPushButton::clicked, this, [this, vob] {
        QListWidget* list = vob ? m_panels->vobList : m_panels->joinList;
        m_tools.removeFromJoin(vob, list->currentItem() && list->currentItem()->isSelected()
                                        ? list->currentRow()
                                        : -1);
    });
    connect(sort, &QPushButton::clicked, this, [this, vob] { m_tools.sortJoin(vob); });
    connect(destination, &QPushButton::clicked, this, [this, vob] {
        m_choose(Ask::SaveFile, {}, m_tools.joinOutput(vob), [this, vob](const QStringList& files) {
            if (!files.isEmpty())
                m_tools.setJoinOutput(vob, files.first());
            refreshFolders();
        });
    });
    connect(vob ? p.createJoinVob : p.createJoin, &QPushButton::clicked, this, [this, vob] {
        afterCreate(vob ? m_tools.createJoinVobTask(m_panels->delCkeckVob->isChecked())
                        : m_tools.createJoinTask(m_panels->toolsToJoin_0->isChecked(),
                                                 m_panels->delCkeckAvi->isChecked()));
    });
    connect(&m_tools, &TheToolsControl::joinListChanged, this, [this, vob](bool changed) {
        if (changed == vob)
            refreshJoin(vob);
    });
}

void ToolsWindow::refreshJoin(bool vob)
{
    QListWidget* list = vob ? m_panels->vobList : m_panels->joinList;
    list->clear();
    for (const QString& path : m_tools.joinList(vob)) {
        auto* row = new QListWidgetItem(QFileInfo(path).fileName(), list);
        row->setToolTip(path);
    }
}

// --- Repair, sound, add a track, OGM ---

void ToolsWindow::bindOthers()
{
    Ui::ToolsPanels& p = *m_panels;
    const auto chooseFile = [this](QPushButton* button, const char* kindKey,
                                   const QStringList& extensions, const QString& settingKey,
                                   std::function<void(const QString&)> take) {
        connect(button, &QPushButton::clicked, this, [this, kindKey, extensions, settingKey, take] {
            m_choose(Ask::File, filterFor(kindKey, extensions),
                     settingKey.isEmpty() ? QString() : Settings::string(settingKey),
                     [this, take](const QStringList& files) {
                         if (!files.isEmpty())
                             take(files.first());
                         refreshFolders();
                     });
        });
    };
    const auto chooseFolder = [this](QPushButton* button, std::function<QString()> current,
                                     std::function<void(const QString&)> take) {
        connect(button, &QPushButton::clicked, this, [this, current, take] {
            m_choose(Ask::Folder, {}, current(), [this, take](const QStringList& folders) {
                if (!folders.isEmpty())
                    take(folders.first());
                refreshFolders();
            });
        });
    };

    chooseFile(p.chooseRepairFile, "ToolsWindow51", {QStringLiteral("avi")},
               SettingsKeys::repairFile, [this](const QString& f) { m_tools.setRepairFile(f); });
    chooseFolder(
        p.repairDestChoose, [this] { return m_tools.repairFolder(); },
        [this](const QString& f) { m_tools.setRepairFolder(f); });
    connect(p.createRepair, &QPushButton::clicked, this, [this] {
        afterCreate(m_tools.createRepairTask(m_panels->fixForPlatine->isChecked()));
    });

    chooseFile(p.chooseSoundFile, "ToolsWindow53",
               {QStringLiteral("mp3"), QStringLiteral("mp2"), QStringLiteral("wav"),
                QStringLiteral("wma"), QStringLiteral("ogg"), QStringLiteral("ac3")},
               SettingsKeys::soundFile, [this](const QString& f) { m_tools.inspectSoundFile(f); });
    connect(&m_tools, &TheToolsControl::soundFileChanged, this, &ToolsWindow::refreshSound);
    p.codecSoundDest->setCurrentIndex(0);
    const auto fillBitrates = [this] {
        // MP3 stops at 320 kbit/s; AC3 goes further but has no rate below 32 kHz.
        const bool ac3 = m_panels->codecSoundDest->currentIndex() == 1;
        const auto refill = [](QComboBox* menu, const QStringList& values, const QString& wanted,
                               const QString& otherwise) {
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
        refill(m_panels->debitSoundDest, rates, QStringLiteral("192"), QStringLiteral("320"));
        refill(m_panels->freqSoundDest, frequencies, QStringLiteral("44100"),
               QStringLiteral("48000"));
    };
    fillBitrates();
    connect(p.codecSoundDest, qOverload<int>(&QComboBox::currentIndexChanged), this, fillBitrates);
    chooseFolder(
        p.soundDestChoose, [this] { return m_tools.soundFolder(); },
        [this](const QString& f) { m_tools.setSoundFolder(f); });
    connect(p.createSound, &QPushButton::clicked, this, [this] {
        afterCreate(m_tools.createSoundTask(m_panels->codecSoundDest->currentIndex() == 1,
                                            m_panels->canauxSoundDest->currentIndex() == 1,
                                            m_panels->debitSoundDest->currentText().toInt(),
                                            m_panels->freqSoundDest->currentText().toInt()));
    });

    chooseFile(p.chooseMuxVideo, "ToolsWindow51", {QStringLiteral("avi")}, SettingsKeys::vMux,
               [this](const QString& f) { m_tools.setMuxVideo(f); });
    chooseFile(p.chooseMuxAudio, "ToolsWindow53", {QStringLiteral("ac3"), QStringLiteral("mp3")},
               SettingsKeys::aMux, [this](const QString& f) { m_tools.setMuxAudio(f); });
    chooseFolder(
        p.muxDestChoose, [this] { return m_tools.muxFolder(); },
        [this](const QString& f) { m_tools.setMuxFolder(f); });
    connect(p.createMux, &QPushButton::clicked, this,
            [this] { afterCreate(m_tools.createMuxTask()); });

    chooseFile(p.chooseOgmFile, "ToolsWindow54", {QStringLiteral("ogm")}, SettingsKeys::ogmFile,
               [this](const QString& f) { m_tools.setOgmFile(f); });
    chooseFolder(
        p.ogmDestChoose, [this] { return m_tools.ogmFolder(); },
        [this](const QString& f) { m_tools.setOgmFolder(f); });
    connect(p.createOgm, &QPushButton::clicked, this, [this] {
        const TheToolsControl::Result result = m_tools.createOgmTask(
            m_panels->ogmVideoCheck->isChecked(), m_panels->ogmAudioCheck->isChecked(),
            m_panels->ogmSubCheck->isChecked());
        if (!result.created && result.reason == t("TheToolsControl37")) {
            alert(QStringLiteral("nothingToExtract"), result.reason, t("TheToolsControl38"));
            return;
        }
        if (result.created) {
            for (QCheckBox* box :
                 {m_panels->ogmVideoCheck, m_panels->ogmAudioCheck, m_panels->ogmSubCheck})
                box->setChecked(true);
        }
        afterCreate(result);
    });
}

void ToolsWindow::refreshSound()
{
    Ui::ToolsPanels& p = *m_panels;
    const TheToolsControl::SoundFile& file = m_tools.soundFile();
    p.soundFileCodec->setText(file.path.isEmpty() ? t("TheToolsControl2") : file.name);
    p.soundFileCodec->setToolTip(file.path);
    p.soundFileDuree->setText(file.duree);
    p.soundFileFreq->setText(file.freq);
    p.soundFileDebit->setText(file.debit);
    showFileIcon(p.soundIconeView, file.path);
}

void ToolsWindow::refreshFolders()
{
    Ui::ToolsPanels& p = *m_panels;
    const auto showFolder = [](QLabel* field, const QString& folder) {
        field->setText(folderName(folder));
        field->setToolTip(folder);
    };
    showFolder(p.cutDestField, m_tools.cutFolder());
    showFolder(p.repairDestField, m_tools.repairFolder());
    showFolder(p.soundDestField, m_tools.soundFolder());
    showFolder(p.muxDestField, m_tools.muxFolder());
    showFolder(p.ogmDestField, m_tools.ogmFolder());
    p.destinJoinPathField->setText(m_tools.joinOutput(false));
    p.destinJoinPathField2->setText(m_tools.joinOutput(true));
    const auto showFile = [this](QLabel* field, const QString& path) {
        field->setText(path.isEmpty() ? t("TheToolsControl2") : QFileInfo(path).fileName());
        field->setToolTip(path);
    };
    showFile(p.repairFileField, m_tools.repairFile());
    showFile(p.videoMuxField, m_tools.muxVideo());
    showFile(p.audioMuxField, m_tools.muxAudio());
    showFile(p.ogmFileField, m_tools.ogmFile());
}

void ToolsWindow::showFileIcon(QLabel* view, const QString& path)
{
    if (path.isEmpty()) {
        view->clear();
        return;
    }
    view->setPixmap(QFileIconProvider().icon(QFileInfo(path)).pixmap(84, 84));
}

// --- Files dropped ---

void ToolsWindow::dropFiles(int panel, const QStringList& paths)
{
    using Kind = TheToolsControl::Panel;
    if (panel == JoinAvi || panel == JoinVob) {
        m_tools.addToJoin(panel == JoinVob, paths); // a beep for each file refused
        return;
    }
    const QString path = paths.value(0);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    const auto refuse = [] {
        DesktopServices::instance().beep();
    };
    switch (panel) {
    case Cut:
        TheToolsControl::accepts(Kind::Cut, path) ? m_tools.inspectCutFile(path) : refuse();
        break;
    case Sound:
        TheToolsControl::accepts(Kind::Sound, path) ? m_tools.inspectSoundFile(path) : refuse();
        break;
    // The tools model beeps at a file it does not take.
    case Repair:
        m_tools.setRepairFile(path);
        break;
    case AddTrack:
        // The AVI goes to the video, a sound to the track to add.
        if (TheToolsControl::accepts(Kind::MuxVideo, path))
            m_tools.setMuxVideo(path);
        else
            m_tools.setMuxAudio(path);
        break;
    case Ogm:
        m_tools.setOgmFile(path);
        break;
    case Workshop:
        ::Workshop::accepts(path) ? m_workshop.inspect(path) : refuse();
        break;
    case Subtitles:
        if (QFileInfo(path).suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0)
            m_subtitles.setSrtFile(path);
        else
            refuse();
        break;
    default:
        refuse();
    }
    refreshFolders();
}

// --- Subtitles ---

void ToolsWindow::bindSubtitles()
{
    Ui::ToolsPanels& p = *m_panels;
    p.subFormat->clear();
    p.subFormat->addItems(SubtitleControl::formats());
    connect(&m_subtitles, &SubtitleControl::editorChanged, this, &ToolsWindow::refreshSubtitles);
    connect(&m_subtitles, &SubtitleControl::srtFileChanged, this, &ToolsWindow::refreshSubtitles);
    connect(p.vlmLaunch, &QPushButton::clicked, &m_subtitles, &SubtitleControl::launchEditor);
    connect(p.vlmDownBTN, &QPushButton::clicked, this, &ToolsWindow::updateDownloadRequested);
    connect(p.chooseSubFile, &QPushButton::clicked, this, [this] {
        m_choose(Ask::File, filterFor("ToolsWindow69", {QStringLiteral("srt")}),
                 SubtitleControl::srtStart(), [this](const QStringList& files) {
                     if (!files.isEmpty())
                         m_subtitles.setSrtFile(files.first());
                 });
    });
    connect(p.convertSub, &QPushButton::clicked, this, &ToolsWindow::convertSubtitles);
    connect(&m_subtitles, &SubtitleControl::conversionFinished, this, [this](bool succeeded) {
        const SubtitleControl::Conversion& done = m_subtitles.lastConversion();
        m_panels->convertSub->setEnabled(true);
        const QString result = succeeded ? t("ToolsWindow70").arg(QFileInfo(done.output).fileName())
                                         : t("ToolsWindow71").arg(done.exitCode);
        m_panels->subResult->setText(
            done.messages.isEmpty() ? result : result + QLatin1Char('\n') + done.messages);
        if (!succeeded)
            alert(QStringLiteral("subtitlesNotConverted"), result, done.messages);
    });
    refreshSubtitles();
}

void ToolsWindow::refreshSubtitles()
{
    Ui::ToolsPanels& p = *m_panels;
    const QString srt = m_subtitles.srtFile();
    p.subtField->setText(srt.isEmpty() ? t("TheToolsControl2") : QFileInfo(srt).fileName());
    p.subtField->setToolTip(srt);
    p.vlmVersionoff->setText(m_subtitles.installedText());
    p.vlmVersionon->setText(m_subtitles.announcedText());
    p.vlmDownBTN->setEnabled(m_subtitles.downloadOffered());
    p.vlmLaunch->setEnabled(m_subtitles.editorInstalled());
    if (m_subtitles.editorInstalled())
        p.vlmIcon->setPixmap(
            QIcon::fromTheme(SubtitleControl::editorName(), image(QStringLiteral("sub")))
                .pixmap(48, 48));
    else
        p.vlmIcon->clear();
}

void ToolsWindow::convertSubtitles()
{
    if (m_subtitles.srtFile().isEmpty()) {
        DesktopServices::instance().beep();
        return;
    }
    const QString suggested = m_subtitles.suggestedOutput(m_panels->subFormat->currentText());
    m_choose(Ask::SaveSubtitles, {}, suggested, [this](const QStringList& files) {
        if (files.isEmpty())
            return;
        m_panels->subResult->clear();
        switch (m_subtitles.convert(files.first())) {
        case SubtitleControl::Convert::Started:
            m_panels->convertSub->setEnabled(false);
            break;
        case SubtitleControl::Convert::SameFile:
            alert(QStringLiteral("subtitlesSameFile"), t("ToolsWindow72"), t("ToolsWindow73"));
            break;
        case SubtitleControl::Convert::NoFolder:
            alert(QStringLiteral("subtitlesNoFolder"), t("ToolsWindow72"), t("ToolsWindow74"));
            break;
        case SubtitleControl::Convert::NoConverter:
            alert(QStringLiteral("subtitlesNoConverter"), t("ToolsWindow72"), t("ToolsWindow75"));
            break;
        case SubtitleControl::Convert::NoSrt:
        case SubtitleControl::Convert::Busy:
            break;
        }
    });
}

// --- Workshop ---

void ToolsWindow::bindWorkshop()
{
    Ui::ToolsPanels& p = *m_panels;
    p.fourcc->clear();
    p.fourcc->addItems(::Workshop::fourccCodes());
    connect(p.completEncBtn, &QPushButton::clicked, this, &ToolsWindow::openReencodeSheet);
    connect(p.reconstruireFilmBTN, &QPushButton::clicked, this,
            [this] { afterCreate(m_tools.createRebuildTask(m_workshop.file(), false)); });
    connect(p.extractVideoBTN, &QPushButton::clicked, this,
            [this] { afterCreate(m_tools.createRebuildTask(m_workshop.file(), true)); });
    connect(p.rencOnlyAudioBTN, &QPushButton::clicked, this, &ToolsWindow::openReencAudioSheet);
    connect(p.extractAudioBTN, &QPushButton::clicked, this, &ToolsWindow::openExtractAudioSheet);
    connect(p.AVIWDestChoose, &QPushButton::clicked, this, [this] {
        m_choose(Ask::Folder, {}, m_tools.workshopFolder(), [this](const QStringList& folders) {
            if (!folders.isEmpty())
                m_tools.setWorkshopFolder(folders.first());
            refreshWorkshop();
        });
    });
    connect(&m_workshop, &::Workshop::fileChanged, this, &ToolsWindow::refreshWorkshop);
    connect(p.chooseWorkshopFile, &QPushButton::clicked, this, [this] {
        m_choose(Ask::File,
                 filterFor("ToolsWindow103", {QStringLiteral("avi"), QStringLiteral("mpg"),
                                              QStringLiteral("mpeg"), QStringLiteral("mov")}),
                 Settings::string(SettingsKeys::openAVIW), [this](const QStringList& files) {
                     if (files.isEmpty())
                         return;
                     Settings::setString(SettingsKeys::openAVIW, QFileInfo(files.first()).path());
                     dropFiles(Workshop, files);
                 });
    });
    connect(p.fourccChange, &QPushButton::clicked, this, [this] {
        if (m_workshop.changeFourcc(m_panels->fourcc->currentText()) == ::Workshop::Change::Started)
            refreshWorkshop();
    });
    connect(&m_workshop, &::Workshop::fourccChanged, this, [this](bool changed) {
        refreshWorkshop();
        if (!changed)
            alert(QStringLiteral("fourccNotChanged"), t("ToolsWindow102"),
                  m_workshop.lastFailure());
    });
    connect(p.moreinfoBTN, &QPushButton::clicked, this, &ToolsWindow::openWorkshopDetails);
    refreshWorkshop();
}

void ToolsWindow::refreshWorkshop()
{
    Ui::ToolsPanels& p = *m_panels;
    const ::Workshop::File& file = m_workshop.file();
    // A file in which ffmpeg found no picture offers nothing: the panel says why.
    const QString notAFilm =
        m_workshop.hasFile() && !file.inspecting ? ::Workshop::notAFilm(file) : QString();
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
    const bool busy = file.inspecting || m_workshop.isBusy();
    p.progAVIW->setVisible(busy);
    p.progAVIWField->setText(busy ? t("TheToolsControl29") : notAFilm);
    showFileIcon(p.AVIWIcone, file.path);
}

QDialog* ToolsWindow::openWorkshopDetails()
{
    if (!m_workshop.hasFile() || m_workshop.file().inspecting) {
        DesktopServices::instance().beep();
        return nullptr;
    }
    auto* sheet = new WorkshopDetailsSheet(m_workshop.file(), this);
    sheet->open();
    return sheet;
}

void ToolsWindow::afterWorkshopTask(QDialog* sheet, const TheToolsControl::Result& result)
{
    sheet->accept();
    afterCreate(result);
    if (result.created)
        m_workshop.forget(); // queued: the panel is ready for the next film
}

QDialog* ToolsWindow::openReencAudioSheet()
{
    return workshopSoundSheet(false);
}

QDialog* ToolsWindow::openExtractAudioSheet()
{
    return workshopSoundSheet(true);
}

QDialog* ToolsWindow::workshopSoundSheet(bool extract)
{
    if (!m_workshop.hasFile() || m_workshop.file().inspecting) {
        DesktopServices::instance().beep();
        return nullptr;
    }
    const int tracks = int(::Workshop::details(m_workshop.file()).tracks.size());
    if (tracks == 0) {
        DesktopServices::instance().beep();
        alert(QStringLiteral("noSoundTrack"), t("TheToolsControl16"),
              t(extract ? "TheToolsControl17" : "TheToolsControl18"));
        return nullptr;
    }
    auto* sheet =
        new WorkshopSoundSheet(extract ? WorkshopSoundSheet::Extract : WorkshopSoundSheet::Reencode,
                               tracks, m_workshop, m_tools, this);
    connect(
        sheet, &WorkshopSoundSheet::taskAsked, this,
        [this, sheet](const TheToolsControl::Result& result) { afterWorkshopTask(sheet, result); });
    sheet->open();
    return sheet;
}

QDialog* ToolsWindow::openReencodeSheet()
{
    const ::Workshop::File& file = m_workshop.file();
    if (!m_workshop.hasFile() || file.inspecting || file.picture.isEmpty()) {
        DesktopServices::instance().beep();
        return nullptr;
    }
    auto* sheet = new ReencodeSheet(file, m_tools, *this, this);
    connect(
        sheet, &ReencodeSheet::taskAsked, this,
        [this, sheet](const TheToolsControl::Result& result) { afterWorkshopTask(sheet, result); });
    sheet->open();
    return sheet;
}

// --- Finder ---

FinderWindow* ToolsWindow::finderWindow()
{
    if (!m_finder) {
        m_finder = new FinderWindow(this);
        connect(m_finder, &FinderWindow::openRequested, this, &ToolsWindow::openFoundFile);
    }
    return m_finder;
}

void ToolsWindow::searchMedia(int button)
{
    finderWindow()->search(button);
}

bool ToolsWindow::openFoundFile(const QString& path)
{
    using Kind = TheToolsControl::Panel;
    bool taken = false;
    switch (currentPanel()) {
    case Cut:
        taken = TheToolsControl::accepts(Kind::Cut, path);
        break;
    case Repair:
        taken = TheToolsControl::accepts(Kind::Repair, path);
        break;
    case JoinAvi:
        taken = TheToolsControl::accepts(Kind::JoinAvi, path);
        break;
    case Sound:
        taken = TheToolsControl::accepts(Kind::Sound, path);
        break;
    case Workshop:
        taken = ::Workshop::accepts(path);
        break;
    default:
        break;
    }
    if (!taken || !QFileInfo(path).isFile()) {
        DesktopServices::instance().beep();
        return false;
    }
    dropFiles(currentPanel(), {path});
    DesktopServices::instance().playSound(QStringLiteral("addSpotlight"));
    return true;
}

bool ToolsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp) {
        if (event->type() == QEvent::Quit) {
            // A quit that another window refuses leaves this one as it was.
            m_quitting = true;
            QTimer::singleShot(0, this, [this] { m_quitting = false; });
        }
        return false;
    }
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
        event->type() != QEvent::Drop)
        return QMainWindow::eventFilter(watched, event);
    Ui::ToolsPanels& p = *m_panels;
    int panel = -1;
    if (watched == p.cutView)
        panel = Cut;
    else if (watched == p.audioView)
        panel = Sound;
    else if (watched == p.repairView)
        panel = Repair;
    else if (watched == p.addtrackView)
        panel = AddTrack;
    else if (watched == p.ogmView)
        panel = Ogm;
    else if (watched == p.vlmView)
        panel = Subtitles;
    else if (watched == p.aviEncodeView)
        panel = Workshop;
    else if (watched == p.joinList->viewport())
        panel = JoinAvi;
    else if (watched == p.vobList->viewport())
        panel = JoinVob;
    if (panel < 0)
        return QMainWindow::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    // Only file names from elsewhere: a list's own rows dragged over it are not files.
    const QStringList files = droppedFiles(drop->mimeData());
    if (files.isEmpty() ||
        (drop->source() && (drop->source() == watched || drop->source() == watched->parent()))) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop)
        dropFiles(panel, files);
    return true;
}

// --- After Create, alerts, closing ---

void ToolsWindow::choose(Ask kind, const QString& filter, const QString& start,
                         std::function<void(const QStringList&)> done)
{
    m_choose(kind, filter, start, std::move(done));
}

void ToolsWindow::afterCreate(const TheToolsControl::Result& result)
{
    if (!result.created && !result.reason.isEmpty())
        alert(QStringLiteral("createRefused"), t("ToolsWindow46"), result.reason);
    // The tools model forgot what a queued task took: the panels show that.
    refreshCut();
    refreshSound();
    refreshJoin(false);
    refreshJoin(true);
    refreshFolders();
}

QMessageBox* ToolsWindow::alert(const QString& objectName, const QString& text,
                                const QString& informative, QWidget* over)
{
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok,
                                over ? over : this);
    box->setObjectName(objectName);
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    m_alert = box;
    return box;
}

void ToolsWindow::showEvent(QShowEvent* event)
{
    // Each opening starts on the page of all tools.
    if (!event->spontaneous()) {
        showPanel(AllTools);
        refreshFolders(); // a folder may have gone meanwhile
    }
    QMainWindow::showEvent(event);
}

void ToolsWindow::closeEvent(QCloseEvent* event)
{
    if (m_quitting) {
        if (m_finder)
            m_finder->close();
        event->accept();
        return;
    }
    if (m_finder)
        m_finder->hide();
    // Never closed, only faded out: the main window comes back in its place.
    event->ignore();
    NotificationCenter::instance().post(NotificationNames::toolsWinClose);
}
