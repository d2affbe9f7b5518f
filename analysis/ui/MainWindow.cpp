/*
 * Ties the form to TevanorControl, which analyses sources, and to EncodeSettingsModel, which holds
 * the choices. A source comes in by menu, drop or notification through openSource; once analysed,
 * it is handed to the model with setSource and shown by refreshSource. Controls write to the
 * model, whose settingsChanged runs refresh, and refresh writes the values back with signals
 * blocked, which keeps the two from calling each other forever. The job buttons pass settings and
 * source to m_creator, whose outcome comes back as a result or as signals. Sheets open without
 * blocking and answer through signals.
 */
#include "analysis/ui/MainWindow.h"

#include "analysis/EncodeSettingsModel.h"
#include "analysis/Housekeeping.h"
#include "analysis/MenuRules.h"
#include "analysis/PreviewPlayer.h"
#include "analysis/SourceProbe.h"
#include "analysis/TevanorControl.h"
#include "analysis/ui/ChapterSheet.h"
#include "analysis/ui/CropSheet.h"
#include "analysis/ui/PreviewRemote.h"
#include "analysis/ui/SourceDialog.h"
#include "analysis/ui/TimeSheet.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/ResourceFolder.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/FormText.h"
#include "platform/DesktopServices.h"
#include "platform/OpticalDrives.h"
#include "ui_MainWindow.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

// Sets a control's value without the control telling the model again.
template <typename Widget, typename Value> void display(Widget* widget, Value value)
{
    const QSignalBlocker block(widget);
    // The branch is picked while compiling, so a widget needs just the setter of its own branch.
    // The combo test is exact: a subclass of QComboBox would fall through to setValue and not
    // compile.
    if constexpr (std::is_same_v<Widget, QComboBox>)
        widget->setCurrentIndex(value);
    else if constexpr (std::is_base_of_v<QAbstractButton, Widget>)
        widget->setChecked(value);
    else
        widget->setValue(value);
}

void showItems(QComboBox* combo, const QStringList& items, int current)
{
    const QSignalBlocker block(combo);
    QStringList present;
    for (int i = 0; i < combo->count(); ++i)
        present << combo->itemText(i);
    // The list is rebuilt when its texts differ and left alone otherwise, so the frequent calls
    // from refresh do not tear down an unchanged menu.
    if (present != items) {
        combo->clear();
        combo->addItems(items);
    }
    // Keeps the index inside the list: with three entries 7 becomes 2. An empty combo leaves -1 as
    // the one possible value, which means no selection.
    combo->setCurrentIndex(qBound(-1, current, combo->count() - 1));
}

} // namespace

MainWindow::MainWindow(TevanorControl& control, EncodeSettingsModel& model, QWidget* parent)
    : QMainWindow(parent), m_control(control), m_model(model),
      m_form(std::make_unique<Ui::MainWindow>()), m_preview(new PreviewPlayer(this)),
      m_remote(new PreviewRemote(*m_preview))
{
    m_form->setupUi(this);
    translateForm(this);
    setObjectName(QStringLiteral("mainWindow"));
    setAcceptDrops(true);
    // The fixed menus are filled before the first refresh, which selects their entries by index
    // and would find nothing to select in an empty combo.
    m_form->abitrate->addItems(EncodeSettingsModel::audioBitrateMenu());
    m_form->again->addItems(EncodeSettingsModel::gainMenu());
    m_form->fourccCode->addItems(EncodeSettingsModel::fourccMenu());
    m_form->framerate->addItems(EncodeSettingsModel::framerateMenu());
    m_form->alertLowBitrate->setStyleSheet(QStringLiteral("color: #b00"));
    buildMenus();
    connect(m_preview, &PreviewPlayer::refused, this, [this](const QString& reason) {
        DesktopServices::instance().beep();
        showRefusal(reason);
    });
    connect(m_preview, &PreviewPlayer::failed, this, [this](const QString& reason) {
        auto* box = new QMessageBox(QMessageBox::Warning, t("MainWindow101"), t("MainWindow101"),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("previewFailed"));
        box->setInformativeText(reason);
        // open() returns at once, so the box lives on the heap and deletes itself when closed. The
        // other one-time boxes and sheets of this window follow the same pattern.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    bindControls();
    bindAnalysis();
    restoreDestination();
    // The sources a drop on the application or a later launch hand over.
    NotificationCenter::instance().observe(
        this, NotificationNames::newFileOpen,
        [this](const Notification& n) { openSource(n.payload.value("path").toString()); });
    // refreshSource fills what the analysis supplies and refresh what the settings hold. Both are
    // called here because restoreDestination blocks the model's signals, so nothing has yet
    // brought the form in step.
    refreshSource();
    refresh();
}

MainWindow::~MainWindow()
{
    // The observer's callback captures this window, so it has to be gone before the window is.
    NotificationCenter::instance().remove(this);
}

QString MainWindow::refusalText() const
{
    return m_form->refusalField->text();
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(t("MainWindow89"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction* open = file->addAction(t("MainWindow88"), this, [this] {
        auto* dialog = new SourceDialog(
            this, t("MainWindow87"), Settings::string(SettingsKeys::sourceFile), t("MainWindow93"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Cancelling the dialog emits no fileSelected, so the source in place stays.
        connect(dialog, &QFileDialog::fileSelected, this, &MainWindow::openSource);
        dialog->open();
    });
    open->setShortcut(QKeySequence::Open);
    open->setObjectName(QStringLiteral("openAction"));
    // The drives and mounted discs change while the window is open: listed when asked for.
    QMenu* discs = file->addMenu(t("MainWindow109"));
    discs->setObjectName(QStringLiteral("openDiscMenu"));
    connect(discs, &QMenu::aboutToShow, this, [this, discs] { fillDiscMenu(discs); });
    QAction* saveAs = file->addAction(t("MainWindow75"), this, &MainWindow::askForDestination);
    saveAs->setShortcut(QKeySequence::SaveAs);
    saveAs->setObjectName(QStringLiteral("saveAsAction"));
    file->addSeparator();
    QAction* preview = file->addAction(t("MainWindow97"), this, &MainWindow::previewSource);
    preview->setObjectName(QStringLiteral("previewAction"));
    preview->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    file->addAction(t("MainWindow98"), this, &MainWindow::openDurationSheet)
        ->setObjectName(QStringLiteral("durationAction"));
    file->addAction(t("MainWindow99"), &m_control, &TevanorControl::cancelAnalyseNow)
        ->setObjectName(QStringLiteral("cancelAnalysisAction"));
    QAction* editor = file->addAction(t("MainWindow100"), this, [this] {
        const SourceDescription& source = m_model.source();
        // The program is started just when the source passes canOpenInSubtitleEditor, as || stops
        // at the first true operand. An unsuitable source and a failed start both end in the same
        // beep.
        if (!Housekeeping::canOpenInSubtitleEditor(source) ||
            !DesktopServices::instance().startProgram(
                Housekeeping::subtitleEditor(),
                {source.record.value(QStringLiteral("path")).toString()}))
            DesktopServices::instance().beep();
    });
    editor->setObjectName(QStringLiteral("subtitleEditorAction"));
    // Decided once, while the menu is built: an editor that becomes available later does not make
    // the entry appear in this window.
    editor->setVisible(!Housekeeping::subtitleEditor().isEmpty());
    // The menu also checks its entries as it opens, since the active window or an open sheet can
    // change without any setting changing.
    connect(file, &QMenu::aboutToShow, this, &MainWindow::validateMenus);
}

void MainWindow::fillDiscMenu(QMenu* menu)
{
    // The entries of the last opening go first, or the places would pile up each time the menu is
    // shown.
    menu->clear();
    const QList<OpticalDrives::Place> places = OpticalDrives::list();
    for (const OpticalDrives::Place& place : places) {
        // Copied into the action, because the list of places ends with this call and the action is
        // triggered later.
        const QString path = place.path;
        menu->addAction(place.label, this, [this, path] { openSource(path); });
    }
    // One disabled entry stands in for an empty list, so the submenu is not blank.
    if (places.isEmpty())
        menu->addAction(t("MainWindow110"))->setEnabled(false);
}

// Collects the window's state, then lets MenuRules decide for each named action. A disabled action
// does not answer its shortcut either, so this has to run when the state changes and not just when
// the menu opens; refresh and updateWorking both call it for that reason.
void MainWindow::validateMenus()
{
    MenuRules::State state;
    state.mainVisible = isVisible();
    state.mainActive = isActiveWindow();
    // A sheet is a dialog that holds the window (the crop sheet, an alert), not the about box.
    const auto dialogs = findChildren<QDialog*>();
    // Visibility counts because the analysis sheet and the error sheet stay children of the window
    // after they are hidden. Without that test, one analysis would leave the window marked as
    // holding a sheet from then on.
    state.sheetAttached = std::any_of(dialogs.cbegin(), dialogs.cend(), [](const QDialog* d) {
        return d->isVisible() && d->windowModality() != Qt::NonModal;
    });
    state.sourceLoaded = m_model.source().loaded();
    state.analysisRunning = m_control.analyseInProgress();
    state.manualExists = Housekeeping::manualExists();
    const std::pair<const char*, MenuRules::Command> items[] = {
        {"openAction", MenuRules::Command::OpenSource},
        {"saveAsAction", MenuRules::Command::SaveAs},
        {"previewAction", MenuRules::Command::Preview},
        {"durationAction", MenuRules::Command::ChangeDuration},
        {"cancelAnalysisAction", MenuRules::Command::CancelAnalysis}};
    for (const auto& [name, command] : items) {
        // The names are the object names given in buildMenus. One changed there and not here is
        // not found, and its entry then keeps whatever state it had.
        if (auto* action = findChild<QAction*>(QString::fromLatin1(name)))
            action->setEnabled(MenuRules::enabled(command, state));
    }
}

// Joins the analysis and the crop sheet's runs into one working state and reports just its
// changes. If the crop sheet becomes busy while an analysis runs, the joined value stays true and
// no second signal goes out.
void MainWindow::updateWorking()
{
    validateMenus();
    const bool working = m_control.analyseInProgress() || m_cropBusy;
    if (working == m_working)
        return;
    m_working = working;
    emit workingChanged(working);
}

// Connects each control to the model. activated and clicked come from the user alone, while
// toggled also follows a setChecked made by code; for the toggled ones it is the signal blocker in
// display that stops refresh from writing back into the model.
void MainWindow::bindControls()
{
    Ui::MainWindow& f = *m_form;
    EncodeSettingsModel& m = m_model;
    // Video
    connect(f.videoCodec, &QComboBox::activated, &m, &EncodeSettingsModel::setVideoCodec);
    connect(f.qvPopup, &QComboBox::activated, &m, &EncodeSettingsModel::setQuality);
    connect(f.passpopup, &QComboBox::activated, &m, &EncodeSettingsModel::setPasses);
    connect(f.sizeCheck, &QCheckBox::toggled, &m, &EncodeSettingsModel::setSizeCheck);
    // editingFinished comes when Enter is pressed or the field is left, so typing 700 does not
    // send 7 and 70 to the model on the way.
    connect(f.sizeMaxiFile, &QSpinBox::editingFinished, &m,
            [&m, &f] { m.setTargetSize(f.sizeMaxiFile->value()); });
    connect(f.videoDeb, &QSpinBox::editingFinished, &m,
            [&m, &f] { m.changeBitrate(f.videoDeb->value()); });
    connect(f.ratioPopup, &QComboBox::activated, &m, &EncodeSettingsModel::setAspect);
    connect(f.largeurField, &QSpinBox::editingFinished, &m,
            [&m, &f] { m.setWidth(f.largeurField->value()); });
    connect(f.hauteurField, &QSpinBox::editingFinished, &m,
            [&m, &f] { m.setHeight(f.hauteurField->value()); });
    connect(f.checkAdapt, &QCheckBox::toggled, &m, &EncodeSettingsModel::setAdapt);
    // Whichever field was edited, the four margins go together, in the order left, right, top,
    // bottom, so the model judges the crop as a whole.
    for (QSpinBox* margin : {f.leftField, f.rightField, f.topField, f.bottomField}) {
        connect(margin, &QSpinBox::editingFinished, this, [this] {
            m_model.setCrop(m_form->leftField->value(), m_form->rightField->value(),
                            m_form->topField->value(), m_form->bottomField->value());
            refresh(); // a refused margin goes back
        });
    }
    connect(f.cropButton, &QPushButton::clicked, this, &MainWindow::openCropSheet);
    // The help bubbles follow the tab shown.
    connect(f.settingsTabs, &QTabWidget::currentChanged, this,
            [] { NotificationCenter::instance().post(NotificationNames::updateTrackingMain); });
    connect(f.deinterlaceBtn, &QCheckBox::toggled, &m, &EncodeSettingsModel::setDeinterlace);
    connect(f.reducBruit, &QCheckBox::toggled, &m, &EncodeSettingsModel::setDenoise);
    // Check box and strength travel together, so a change in either one sends the pair as it
    // stands.
    const auto sharpen = [&m, &f] {
        m.setSharpen(f.unsharp->isChecked(), f.unsharpValue->value());
    };
    connect(f.unsharp, &QCheckBox::toggled, &m, sharpen);
    connect(f.unsharpValue, &QDoubleSpinBox::editingFinished, &m, sharpen);
    // Reads both controls when called, so checking the box also sends a rate typed earlier. The
    // refresh then shows the rate the model kept, whether or not it took the one given.
    const auto framerate = [this] {
        m_model.setFramerate(m_form->checkFramerate->isChecked(), m_form->framerate->currentText());
        refresh();
    };
    connect(f.checkFramerate, &QCheckBox::toggled, this, framerate);
    // A rate typed while the box is unchecked is not sent. It stays in the field, since refresh
    // leaves that text alone until the box is checked.
    connect(f.framerate->lineEdit(), &QLineEdit::editingFinished, this, [this, framerate] {
        if (m_form->checkFramerate->isChecked())
            framerate();
    });
    connect(f.framerate, &QComboBox::activated, this, [this, framerate] {
        if (m_form->checkFramerate->isChecked())
            framerate();
    });
    const auto fourcc = [this] {
        m_model.setFourcc(m_form->changeFourcc->isChecked(), m_form->fourccCode->currentText());
        refresh();
    };
    connect(f.changeFourcc, &QCheckBox::toggled, this, fourcc);
    connect(f.fourccCode, &QComboBox::activated, this, [this, fourcc] {
        if (m_form->changeFourcc->isChecked())
            fourcc();
    });
    connect(f.fourccCode->lineEdit(), &QLineEdit::editingFinished, this, [this, fourcc] {
        if (m_form->changeFourcc->isChecked())
            fourcc();
    });

    // Audio
    connect(f.fullProcessAudio, &QRadioButton::clicked, &m,
            [&m] { m.setAudioProcess(EncodeSettings::Audio::Encode); });
    // clicked comes from the button pressed. toggled would also come from the one that loses its
    // mark, and the model would then be told of the choice being left as well.
    connect(f.copyProcessAudio, &QRadioButton::clicked, &m,
            [&m] { m.setAudioProcess(EncodeSettings::Audio::Copy); });
    connect(f.noProcessAudio, &QRadioButton::clicked, &m,
            [&m] { m.setAudioProcess(EncodeSettings::Audio::None); });
    connect(f.pistePopup, &QComboBox::activated, &m, &EncodeSettingsModel::setAudioTrack);
    connect(f.acodec, &QComboBox::activated, &m, &EncodeSettingsModel::setAudioCodec);
    // The model takes the rate itself and not its place in the menu; refresh goes the other way
    // and looks the number up among the menu's texts.
    connect(f.abitrate, &QComboBox::activated, &m,
            [&m, &f] { m.setAudioBitrate(f.abitrate->currentText().toInt()); });
    connect(f.acanaux, &QComboBox::activated, &m, &EncodeSettingsModel::setChannels);
    connect(f.adebit, &QComboBox::activated, &m, &EncodeSettingsModel::setBitrateMode);
    connect(f.again, &QComboBox::activated, &m, &EncodeSettingsModel::setGain);
    connect(f.chexSecondPiste, &QCheckBox::clicked, &m, &EncodeSettingsModel::setSecondTrack);
    connect(f.numSecPiste, &QComboBox::activated, &m, &EncodeSettingsModel::setSecondTrackIndex);
    connect(f.normalEncodage, &QRadioButton::clicked, &m, [&m] { m.setEachChapter(false); });
    connect(f.eachChapterEncodage, &QRadioButton::clicked, &m, [&m] { m.setEachChapter(true); });

    // Subtitles
    connect(f.fullProcessSubtitle, &QRadioButton::clicked, &m,
            [&m] { m.setSubtitleProcess(EncodeSettings::Subtitles::None); });
    connect(f.incrustProcessSubtitle, &QRadioButton::clicked, &m,
            [&m] { m.setSubtitleProcess(EncodeSettings::Subtitles::Burn); });
    connect(f.extractProcessSubtitle, &QRadioButton::clicked, &m,
            [&m] { m.setSubtitleProcess(EncodeSettings::Subtitles::Extract); });
    // The click has already flipped the box by the time this runs, so refresh follows whatever the
    // model decides and puts the mark where the settings say. The box for an external file works
    // the same way.
    connect(f.checkSubSource, &QCheckBox::clicked, this, [this] {
        m_model.fromSourceSub();
        refresh();
    });
    connect(f.checkSubExterne, &QCheckBox::clicked, this, [this] {
        m_model.fromSrtSub();
        refresh();
    });
    connect(f.availableSubTracks, &QComboBox::activated, &m,
            &EncodeSettingsModel::setSubtitleTrack);
    connect(f.forceOnly, &QCheckBox::toggled, &m, &EncodeSettingsModel::setForceOnly);
    connect(f.lisser, &QCheckBox::toggled, &m, &EncodeSettingsModel::setSmooth);
    connect(f.changePalette, &QPushButton::clicked, this, [this] {
        // Opens at the loaded source's own path, so the search for the IFO file starts beside the
        // film.
        auto* dialog =
            new QFileDialog(this, t("MainWindow94"),
                            m_model.source().record.value(QStringLiteral("path")).toString(),
                            QStringLiteral("IFO (*.ifo *.IFO)"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        connect(dialog, &QFileDialog::fileSelected, &m_model, &EncodeSettingsModel::setPalette);
        dialog->open();
    });
    // Opens in the folder of the file named by the srtFile setting, and not beside the source as
    // the palette dialog does.
    connect(f.chooseSRT, &QPushButton::clicked, this, [this] {
        auto* dialog = new QFileDialog(this, t("MainWindow95"),
                                       QFileInfo(Settings::string(SettingsKeys::srtFile)).path(),
                                       QStringLiteral("SRT (*.srt *.SRT)"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        connect(dialog, &QFileDialog::fileSelected, &m_model, &EncodeSettingsModel::setSrtFile);
        dialog->open();
    });

    // What to encode, and the job's options
    connect(f.toutRadio, &QRadioButton::clicked, &m, &EncodeSettingsModel::chooseWhole);
    // This button and the next just open a sheet; the model changes when the sheet is accepted.
    // The mark moves at the click, and the refresh on closing puts it back where the settings say.
    connect(f.chapitresRadio, &QRadioButton::clicked, this, &MainWindow::openChapterSheet);
    connect(f.timeRadio, &QRadioButton::clicked, this, &MainWindow::openTimeSheet);
    connect(f.make2Chunks, &QCheckBox::toggled, &m, &EncodeSettingsModel::setCutInTwo);
    connect(f.createRecapFile, &QCheckBox::toggled, &m, &EncodeSettingsModel::setRecap);
    connect(f.optimizeForBipro, &QCheckBox::clicked, &m, &EncodeSettingsModel::setTwoHalves);
    connect(f.reinitButton, &QCheckBox::toggled, &m, &EncodeSettingsModel::setKeepSource);

    // The destination and the jobs
    connect(f.saveAsFile, &QPushButton::clicked, this, &MainWindow::askForDestination);
    connect(f.encodeButton, &QPushButton::clicked, this, &MainWindow::encode);
    connect(f.createAudioTask, &QPushButton::clicked, this, &MainWindow::audioJob);
    connect(f.createSubTask, &QPushButton::clicked, this, &MainWindow::subtitleJob);
    f.toolsButton->setIcon(QIcon(ResourceFolder::filePath(QStringLiteral("icons/allTools.svg"))));
    connect(f.toolsButton, &QPushButton::clicked, this, &MainWindow::toolsRequested);
    connect(f.modifTime, &QPushButton::clicked, this, &MainWindow::openDurationSheet);

    connect(&m, &EncodeSettingsModel::settingsChanged, this, &MainWindow::refresh);
    connect(&m, &EncodeSettingsModel::refused, this, &MainWindow::showRefusal);
    // Told by a signal and shown without blocking, so the model's call goes on while the box is
    // up.
    connect(&m, &EncodeSettingsModel::copyAudioAlertRequested, this, [this](int targetMb) {
        auto* box = new QMessageBox(QMessageBox::Information, t("TevanorControl46"),
                                    t("TevanorControl46"), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("copyAudioAlert"));
        box->setInformativeText(t("TevanorControl47").arg(targetMb));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    });
    connect(&m_creator, &JobCreator::errorSheetRequested, this, &MainWindow::showErrorSheet);
    connect(&m_creator, &JobCreator::beepRequested, this,
            [] { DesktopServices::instance().beep(); });
    connect(&m_creator, &JobCreator::sourceResetRequested, this, &MainWindow::resetSource);
    // createTwoProcessorJob is called without a result, so its outcome is read from signals: both
    // halves queued here, a single job in their place in twoHalvesRefused, or the first half alone
    // in secondHalfRefused.
    connect(&m_creator, &JobCreator::twoProcessorJobCreated, this,
            [this](const QString& one, const QString& two, const QString&) {
                sayQueued({one, two});
                // A checked reinitButton keeps the source loaded for another job; unchecked, the
                // window is emptied once both halves are queued.
                if (!m_model.settings().reinitButton)
                    resetSource();
            });
    connect(&m_creator, &JobCreator::twoHalvesRefused, this, [this](const QString& single) {
        sayQueued({single});
        showNotice(t("MainWindow107"));
    });
    connect(&m_creator, &JobCreator::secondHalfRefused, this, [this](const QString& first) {
        sayQueued({first});
        showErrorSheet(t("MainWindow108"));
    });
}

void MainWindow::bindAnalysis()
{
    TevanorControl& c = m_control;
    connect(&c, &TevanorControl::analysisStarted, this, &MainWindow::showAnalysisSheet);
    connect(&c, &TevanorControl::analysisWaiting, this, [this](const QString& holder) {
        // The label exists from the first showAnalysisSheet on; a wait reported before that has
        // nowhere to be shown.
        if (m_analysisText)
            m_analysisText->setText(holder);
    });
    connect(&c, &TevanorControl::analysisChanged, this, &MainWindow::refreshSource);
    // A braced list needs one type, which these four signals share. analysisFailed carries
    // arguments and so has a connection of its own below.
    for (auto signal : {&TevanorControl::analysisStarted, &TevanorControl::analysisChanged,
                        &TevanorControl::analysisFinished, &TevanorControl::durationSheetRequested})
        connect(&c, signal, this, &MainWindow::updateWorking);
    connect(&c, &TevanorControl::analysisFailed, this, &MainWindow::updateWorking);
    // The sheet is hidden first and the flag cleared, so that the next save dialog proposes the
    // new film's name instead of one chosen for the film before. The model gets the source ahead
    // of refreshSource, which reads the angle index from the model's settings.
    connect(&c, &TevanorControl::analysisFinished, this, [this] {
        closeAnalysisSheet();
        m_destinationChosenForSource = false;
        m_model.setSource(m_control.source());
        refreshSource();
    });
    connect(&c, &TevanorControl::analysisFailed, this, &MainWindow::showAnalysisFailure);
    connect(&c, &TevanorControl::alertRequested, this, &MainWindow::showAlert);
    connect(&c, &TevanorControl::beepRequested, this, [] { DesktopServices::instance().beep(); });
    // A duration the analysis could not read is asked for, then the film's name, as after any
    // analysis.
    connect(&c, &TevanorControl::durationSheetRequested, this, [this] {
        // openDurationSheet gives null when no source is loaded, so the pointer is tested before
        // use. The save dialog follows an accepted duration unless destinationEvent is 1; a
        // cancelled sheet asks for nothing more.
        if (TimeSheet* sheet = openDurationSheet();
            sheet && Settings::integer(SettingsKeys::destinationEvent) != 1)
            connect(sheet, &QDialog::accepted, this, &MainWindow::askForDestination);
    });
    connect(&c, &TevanorControl::saveDialogRequested, this, &MainWindow::askForDestination);
    // The menu counts from 0 and changeAngle from 1: the third entry has index 2 and asks for 3.
    connect(m_form->anglePopup, &QComboBox::activated, this, [this](int index) {
        // Another title of the disc: analysed again, on its own chapters.
        m_control.changeAngle(index + 1);
    });
    connect(m_form->realanglePopup, &QComboBox::activated, &m_model,
            &EncodeSettingsModel::setAngle);
}

void MainWindow::openSource(const QString& path)
{
    if (path.isEmpty())
        return;
    // Kept as given, for the retry that showAnalysisFailure may offer, and stored before the
    // analysis starts so that a failure finds it in place.
    m_analysedPath = path;
    // The analysis gets an absolute path with its dots resolved: /films/../disc becomes /disc.
    // Messages go on showing the path the user gave.
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    switch (m_control.analyseFile(cleaned)) {
    case TevanorControl::Acceptance::Started:
        // A message about an earlier job would otherwise stay in the status bar while the new
        // source is analysed.
        statusBar()->clearMessage();
        break;
    case TevanorControl::Acceptance::Refused:
        showRefusal(t("MainWindow79").arg(QDir::toNativeSeparators(path)));
        break;
    case TevanorControl::Acceptance::Busy:
        showRefusal(t("MainWindow86"));
        break;
    default:
        break; // the control's own alert says why
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // source() is null for a drag that began in another application. One that started inside this
    // program is not accepted, nor is one that carries no addresses.
    if (event->mimeData()->hasUrls() && event->source() == nullptr)
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // The first file of a drop, when it exists.
    const QList<QUrl> urls = event->mimeData()->urls();
    // A dropped web address has no local path to analyse, so the drop ends here without being
    // accepted.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    const QString path = urls.first().toLocalFile();
    if (QFileInfo::exists(path))
        openSource(path);
    event->acceptProposedAction();
}

void MainWindow::showAnalysisSheet()
{
    // Built at the first analysis and reused for the later ones, so its connections are made once;
    // a rebuilt sheet would need them again.
    if (!m_analysisSheet) {
        auto* sheet = new QDialog(this);
        sheet->setObjectName(QStringLiteral("analysisSheet"));
        sheet->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(sheet);
        m_analysisText = new QLabel(t("MainWindow86"));
        m_analysisText->setWordWrap(true);
        layout->addWidget(m_analysisText);
        auto* bar = new QProgressBar;
        // An equal minimum and maximum of 0 make QProgressBar show that work goes on without a
        // percentage.
        bar->setRange(0, 0);
        layout->addWidget(bar);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
        layout->addWidget(buttons);
        // Its button, Esc and the window's close button all cancel the analysis: none leaves
        // it running behind a sheet that is gone.
        connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
        // Cancels the analysis first, then hands the model an empty source, so that no earlier
        // film stays loaded behind an analysis the user gave up.
        connect(sheet, &QDialog::rejected, this, [this] {
            m_control.cancelAnalyseNow();
            closeAnalysisSheet();
            m_model.setSource({});
        });
        m_analysisSheet = sheet;
    }
    // The text may still be the one a waiting analysis put there last time, so it is set again at
    // each opening.
    m_analysisText->setText(t("MainWindow86"));
    m_analysisSheet->open();
}

void MainWindow::closeAnalysisSheet()
{
    if (m_analysisSheet)
        m_analysisSheet->hide();
}

void MainWindow::showAnalysisFailure(const QString& messageKey, const QString& informativeKey,
                                     bool retryOffered)
{
    // The sheet goes before the box appears, as both are modal to this window. The model is
    // emptied as well, so a failed source leaves no earlier film open to be encoded by mistake.
    closeAnalysisSheet();
    m_model.setSource({});
    auto* box = new QMessageBox(QMessageBox::Warning, tr_key(messageKey), tr_key(messageKey),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("analysisFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QString informative = tr_key(informativeKey);
    const QString said = m_control.lastProgramLine();
    // The last line the program wrote is added below the explanation when there is one, after a
    // blank line.
    if (!said.isEmpty())
        informative += QStringLiteral("\n\n") + t("MainWindow91").arg(said);
    box->setInformativeText(informative);
    if (retryOffered) {
        QPushButton* yes = box->addButton(t("TaskController21"), QMessageBox::AcceptRole);
        box->addButton(t("TaskController22"), QMessageBox::RejectRole);
        // Copied, so that the retry opens the path that failed even if m_analysedPath changes
        // while the box is open.
        const QString path = m_analysedPath;
        // The box does not block, so the answer is read from the button clicked; the other button,
        // or closing the box, starts nothing.
        connect(box, &QMessageBox::buttonClicked, this, [this, yes, path](QAbstractButton* b) {
            if (b == yes)
                openSource(path);
        });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    box->open();
}

void MainWindow::showAlert(const QString& messageKey, const QString& informativeKey)
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr_key(messageKey), tr_key(messageKey),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("alert"));
    box->setInformativeText(tr_key(informativeKey));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void MainWindow::showErrorSheet(const QString& text)
{
    // Kept in a member and not deleted on closing, unlike the other boxes, so a later call finds
    // it and can add to its text. Once closed it is merely hidden, and the next call starts with
    // its own reason alone.
    if (!m_errorSheet) {
        m_errorSheet = new QMessageBox(QMessageBox::Warning, t("MainWindow90"), t("MainWindow90"),
                                       QMessageBox::Close, this);
        m_errorSheet->setObjectName(QStringLiteral("errorSheet"));
        m_errorSheet->setWindowModality(Qt::WindowModal);
    }
    // A second reason while the first is still shown is added to it, not put in its place.
    const QString shown = m_errorSheet->isVisible() ? m_errorSheet->informativeText() : QString();
    m_errorSheet->setInformativeText(shown.isEmpty() ? text
                                                     : shown + QStringLiteral("\n\n") + text);
    m_errorSheet->open();
}

void MainWindow::showNotice(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Information, QString(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("noticeSheet"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void MainWindow::showRefusal(const QString& reason)
{
    DesktopServices::instance().beep();
    // The text stays until a refresh finds that the model holds no refusal any more.
    m_form->refusalField->setText(reason);
}

QString MainWindow::videosFolder()
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // writableLocation may name a folder that does not exist, so it is tested before use; the home
    // folder takes its place.
    return QFileInfo(videos).isDir() ? videos : QDir::homePath();
}

void MainWindow::restoreDestination()
{
    QString destination = Settings::string(SettingsKeys::destinationEncodage);
    // The inner QFileInfo yields the folder of the path and the outer one tests it: for /a/b/film
    // the folder /a/b must exist. The file itself need not.
    if (destination.isEmpty() || !QFileInfo(QFileInfo(destination).path()).isDir()) {
        destination = t("TevanorControl51");
        // Qt does not expand the tilde as a shell does. mid(1) drops the tilde and keeps the
        // slash, so ~/Movies/film becomes the home folder followed by /Movies/film.
        if (destination.startsWith(QLatin1String("~/")))
            destination = QDir::homePath() + destination.mid(1);
    }
    // Where the default folder does not exist (~/Movies, on most Linux desktops), the user's
    // videos folder, else the home folder.
    if (!QFileInfo(QFileInfo(destination).path()).isDir())
        destination = videosFolder() + QLatin1Char('/') + QFileInfo(destination).fileName();
    // Blocked so that a destination the model refuses causes no beep and no message while the
    // window is being built. The constructor's refreshes show the outcome afterwards.
    const QSignalBlocker block(m_model);
    if (!m_model.setDestination(destination))
        m_form->refusalField->clear(); // nothing chosen yet: nothing to say
}

void MainWindow::askForDestination()
{
    // The name chosen for this source, else the source's own name, else the usual one; in the
    // field's folder where it still exists, else the videos folder.
    const QString field = m_model.settings().destination;
    QString folder = QFileInfo(field).path();
    if (field.isEmpty() || !QFileInfo(folder).isDir())
        folder = videosFolder();
    // The proposed name falls back in steps. Translated usual name first, replaced by the source's
    // own name when there is one, or by the field's name when that was chosen for this very
    // source.
    const QString sourceName = EncodeRules::proposedFilmName(m_model.source());
    QString name = t("TevanorControl8");
    // The destination in the settings has no extension, as refresh shows too by adding it for
    // display, so it is put back for the dialog.
    if (m_destinationChosenForSource && !field.isEmpty())
        name = QFileInfo(field).fileName() + QStringLiteral(".avi");
    else if (!sourceName.isEmpty())
        name = sourceName + QStringLiteral(".avi");
    auto* dialog = new QFileDialog(this, t("TevanorControl7"), folder + QLatin1Char('/') + name);
    dialog->setObjectName(QStringLiteral("saveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(QStringLiteral("AVI (*.avi)"));
    dialog->setDefaultSuffix(QStringLiteral("avi"));
    // A cancelled dialog emits no fileSelected, and the destination stays as it was.
    connect(dialog, &QFileDialog::fileSelected, this, &MainWindow::chooseDestination);
    dialog->open();
}

void MainWindow::chooseDestination(const QString& path)
{
    // A folder that cannot be written to is refused here, not when the encoder fails.
    if (!m_model.setDestination(path)) {
        auto* box = new QMessageBox(QMessageBox::Warning, t("TevanorControl7"), m_model.refusal(),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("destinationRefused"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // The save dialog comes back when the message is closed, so a refusal leads straight to
        // another choice. The user leaves this round by cancelling the dialog or by choosing a
        // destination the model takes.
        connect(box, &QMessageBox::finished, this, &MainWindow::askForDestination);
        box->open();
        return;
    }
    // Told after the model has accepted the path, so a refused one does not reach the control.
    m_control.setDestination(path);
    // A name chosen while no source is loaded belongs to no film, so the flag stays false. The
    // next finished analysis clears it in any case.
    m_destinationChosenForSource = m_model.source().loaded();
    refresh();
}

ChapterSheet* MainWindow::openChapterSheet()
{
    auto* sheet = new ChapterSheet(m_model, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &ChapterSheet::chapterPreviewRequested, this, &MainWindow::previewChapter);
    // Cancelling falls back to the whole title, whatever was chosen before. The time sheet
    // differs: cancelled, it leaves the earlier choice in place.
    connect(sheet, &QDialog::rejected, &m_model, &EncodeSettingsModel::chooseWhole);
    connect(sheet, &QDialog::finished, this, &MainWindow::refresh);
    sheet->open();
    return sheet;
}

TimeSheet* MainWindow::openTimeSheet()
{
    // With an unknown duration there is nothing to measure a length against, so the choice goes
    // back to the whole title and the caller gets null in place of a sheet.
    if (!m_model.source().durationKnown()) {
        m_model.chooseWhole();
        showRefusal(t("EncodeSettingsModel5").arg(QStringLiteral("--:--:--")));
        return nullptr;
    }
    auto* sheet = new TimeSheet(t("MainWindow84"), {"hToEnc", "mToEnc", "sToEnc"}, this);
    sheet->setObjectName(QStringLiteral("timeSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Starts from the stored length when a length is the current choice; otherwise the sheet keeps
    // its own starting values.
    if (m_model.settings().what == EncodeSettings::What::Time)
        sheet->setTime(m_model.settings().timeSeconds);
    // The sheet closes from here, once valideTime has agreed, so a refused length leaves it open
    // to be corrected. With the sheet as context object, the connection ends when the sheet is
    // deleted.
    connect(sheet, &TimeSheet::timeChosen, sheet, [this, sheet](int h, int m, int s) {
        if (m_model.valideTime(h, m, s)) // a length of 0, or of the whole source, is refused
            sheet->accept();
    });
    // Cancelled, the choice made before stays (a range of chapters, the whole title, a length).
    connect(sheet, &QDialog::finished, this, &MainWindow::refresh);
    sheet->open();
    return sheet;
}

TimeSheet* MainWindow::openDurationSheet()
{
    // Callers have to allow for null: with no source there is no duration to set, and a refusal is
    // shown in place of the sheet.
    if (!m_model.source().loaded()) {
        showRefusal(t("EncodeSettingsModel2"));
        return nullptr;
    }
    // A duration that was read is offered to be corrected; one that was not, to be typed.
    const bool known = m_model.source().durationKnown();
    auto* sheet = new TimeSheet(t(known ? "MainWindow105" : "MainWindow85"),
                                {"hDuree", "mDuree", "sDuree"}, this);
    sheet->setObjectName(QStringLiteral("durationSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (known)
        sheet->setTime(m_model.source().durationSeconds());
    connect(sheet, &TimeSheet::timeChosen, sheet, [this, sheet](int h, int m, int s) {
        // The control takes the three numbers first. The model then gets the text read back from
        // the control's record, so both hold one and the same duration.
        m_control.setDuree(h, m, s);
        m_model.setSourceDuration(
            m_control.source().record.value(QStringLiteral("duree")).toString());
        sheet->accept();
    });
    connect(sheet, &QDialog::finished, this, &MainWindow::refresh);
    sheet->open();
    return sheet;
}

CropSheet* MainWindow::openCropSheet()
{
    // The two guards come before the sheet is built. Cropping needs a source, and a picture of at
    // least 10 pixels each way: 720 by 9 is turned down. Either way the caller gets null.
    if (!m_model.source().loaded()) {
        showAlert(QStringLiteral("TevanorControl54"), QStringLiteral("TevanorControl55"));
        return nullptr;
    }
    if (m_model.settings().largeur <= 9 || m_model.settings().hauteur <= 9) {
        showAlert(QStringLiteral("TevanorControl56"), QStringLiteral("TevanorControl57"));
        return nullptr;
    }
    auto* sheet = new CropSheet(m_model, m_control.still(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &CropSheet::previewRequested, this, &MainWindow::previewFrom);
    // A preview may already be running when the sheet opens, and its started signal went out
    // before the connections below existed, so the state is handed over once by hand.
    sheet->setPlaying(m_preview->isRunning());
    // The sheet is the context object, so these connections end with it and the player, which
    // outlives it, cannot call into a deleted sheet.
    connect(m_preview, &PreviewPlayer::started, sheet, [sheet] { sheet->setPlaying(true); });
    connect(m_preview, &PreviewPlayer::ended, sheet, [sheet] { sheet->setPlaying(false); });
    connect(sheet, &CropSheet::stopPlayingRequested, m_preview, &PreviewPlayer::stop);
    connect(sheet, &CropSheet::busyChanged, this, [this](bool busy) {
        m_cropBusy = busy;
        updateWorking();
    });
    // Clears the flag once more as the sheet closes, so that a sheet that is gone cannot keep the
    // window marked as working.
    connect(sheet, &QDialog::finished, this, [this] {
        m_cropBusy = false;
        updateWorking();
    });
    sheet->open();
    return sheet;
}

void MainWindow::previewSource()
{
    m_preview->previewSource(m_model.settings(), m_model.source());
}

void MainWindow::previewChapter(int chapter)
{
    m_preview->previewChapter(m_model.settings(), m_model.source(), chapter);
}

void MainWindow::previewFrom(int percent)
{
    const SourceDescription& source = m_model.source();
    // Multiplied before divided, since 25 / 100 would be 0 in whole numbers: 5400 seconds at 25
    // percent give 1350. An unknown duration starts the preview at the beginning.
    const qint64 from = source.durationKnown() ? source.durationSeconds() * percent / 100 : 0;
    m_preview->previewSource(m_model.settings(), source, static_cast<int>(from));
}

void MainWindow::encode()
{
    const EncodeSettings& s = m_model.settings();
    // The job in two halves reports through the creator's signals and so returns early. The
    // ordinary one hands back a result, which afterJob turns into a message.
    if (s.optimizeForBipro) {
        m_creator.createTwoProcessorJob(s, m_model.source());
        return;
    }
    afterJob(m_creator.createTasks(s, m_model.source()));
}

void MainWindow::audioJob()
{
    afterJob(m_creator.createAudioTasks(m_model.settings(), m_model.source()));
}

void MainWindow::subtitleJob()
{
    afterJob(m_creator.createSubTasks(m_model.settings(), m_model.source()));
}

void MainWindow::afterJob(const JobCreator::Result& result)
{
    // The status bar is left alone when nothing was created.
    if (result.created)
        sayQueued(result.members);
}

void MainWindow::sayQueued(const QStringList& uids)
{
    // The job by its title (its first task's), not by the store's numbers.
    QStringList titles;
    for (const QString& uid : uids) {
        const QString title =
            TaskStore::readInfo(uid).value(QStringLiteral("titleTask")).toString();
        // Tasks of one job may share a title, so repeats are dropped, and empty titles are
        // skipped. The message names the first title found, or the uids joined by spaces when no
        // task has one.
        if (!title.isEmpty() && !titles.contains(title))
            titles << title;
    }
    QString text =
        t("MainWindow92").arg(titles.isEmpty() ? uids.join(QLatin1Char(' ')) : titles.first());
    // An optional callback: when it is not set, nothing is added. When it is set and answers
    // false, a second sentence follows the first.
    if (m_queueStartsTasks && !m_queueStartsTasks())
        text += QLatin1Char(' ') + t("MainWindow106");
    statusBar()->showMessage(text);
}

void MainWindow::resetSource()
{
    // The control is emptied before the window is redrawn, because refreshSource takes the record,
    // the picture and the menus from it.
    m_control.reinitSourceFile();
    m_model.resetSource();
    refreshSource();
}

void MainWindow::refreshSource()
{
    Ui::MainWindow& f = *m_form;
    const QVariantMap record = m_control.sourceRecord();
    // A value that is missing or empty shows as two dashes, so a field is not left blank when no
    // source is loaded.
    const auto field = [&record](const char* key) {
        const QString value = record.value(QLatin1String(key)).toString();
        return value.isEmpty() ? QStringLiteral("--") : value;
    };
    // The record keeps the analysis's own word for a VOB file; the user reads theirs.
    const QString type = field("type");
    f.typeField->setText(type == QLatin1String("Fichier vob") ? t("MainWindow102") : type);
    f.dureeField->setText(field("duree"));
    f.sizeField->setText(field("dimensions"));
    f.fpsField->setText(field("framerate"));
    QPixmap still;
    // Fails for empty data as for data it cannot read, and the label then shows a text in place of
    // the picture.
    if (still.loadFromData(m_control.still())) {
        f.imageFilm->setPixmap(
            still.scaled(f.imageFilm->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        f.imageFilm->setPixmap(QPixmap());
        f.imageFilm->setText(t("MainWindow2"));
    }
    showItems(f.anglePopup, m_control.titleMenu(), m_control.selectedTitle());
    // Choosing a title starts a new analysis, so the menu needs at least two titles and no
    // analysis already running.
    f.anglePopup->setEnabled(m_control.titleMenu().size() > 1 && !m_control.analyseInProgress());
    showItems(f.realanglePopup, m_control.angleMenu(), m_model.settings().angleIndex);
    f.realanglePopup->setEnabled(m_control.angleMenu().size() > 1);
    f.modifTime->setEnabled(!record.isEmpty());
}

// Copies the model's state into the form and decides which controls are enabled. It may be called
// at any time and repeated freely: display and showItems block the signals, so nothing set here
// goes back to the model as a choice of the user.
void MainWindow::refresh()
{
    validateMenus(); // their shortcuts too
    Ui::MainWindow& f = *m_form;
    const EncodeSettings& s = m_model.settings();
    const SourceDescription& source = m_model.source();
    const bool loaded = source.loaded();

    // Video
    display(f.videoCodec, s.videoCodec);
    display(f.qvPopup, s.qvPopup);
    display(f.passpopup, s.passpopup);
    display(f.sizeCheck, s.sizeCheck);
    display(f.sizeMaxiFile, s.sizeMaxiFile);
    // Target size and bitrate are two ways to settle the same thing, so sizeCheck enables one
    // field and disables the other.
    f.sizeMaxiFile->setEnabled(s.sizeCheck);
    display(f.videoDeb, s.videoDeb);
    f.videoDeb->setEnabled(!s.sizeCheck);
    // The test covers both conditions before the choice is made: without a source the warning
    // stays empty, whatever the bitrate.
    f.alertLowBitrate->setText(m_model.lowBitrateWarning() && loaded ? t("MainWindow96")
                                                                     : QString());
    showItems(f.ratioPopup, m_model.aspectMenu(), s.ratioIndex);
    display(f.largeurField, s.largeur);
    display(f.hauteurField, s.hauteur);
    f.largeurField->setEnabled(m_model.widthEditable());
    f.hauteurField->setEnabled(m_model.heightEditable());
    display(f.checkAdapt, s.checkAdapt);
    display(f.leftField, s.left);
    display(f.rightField, s.right);
    display(f.topField, s.top);
    display(f.bottomField, s.bottom);
    display(f.deinterlaceBtn, s.deinterlace);
    display(f.reducBruit, s.reducBruit);
    display(f.unsharp, s.unsharp);
    display(f.unsharpValue, s.unsharpValue);
    f.unsharpValue->setEnabled(s.unsharp);
    display(f.checkFramerate, s.checkFramerate);
    // An unchecked box leaves the field's text alone, so a rate typed before the box is checked is
    // not wiped by a refresh in between.
    if (s.checkFramerate) {
        const QSignalBlocker block(f.framerate);
        f.framerate->setCurrentText(s.framerate);
    }
    display(f.changeFourcc, s.changeFourcc);
    {
        const QSignalBlocker block(f.fourccCode);
        f.fourccCode->setCurrentText(s.fourccCode);
    }

    // Audio
    display(f.fullProcessAudio, s.audio == EncodeSettings::Audio::Encode);
    display(f.copyProcessAudio, s.audio == EncodeSettings::Audio::Copy);
    display(f.noProcessAudio, s.audio == EncodeSettings::Audio::None);
    // The entries shown are labels, but the track is looked up in the raw menu, so the two lists
    // have to keep the same order. indexOf gives -1 for a track that is not there, and qMax turns
    // it into 0, the first entry.
    showItems(f.pistePopup,
              source.audioMenu.isEmpty() ? QStringList{QStringLiteral("--")}
                                         : SourceProbe::trackLabels(source.audioMenu),
              qMax(0, source.audioMenu.indexOf(s.audioTrack)));
    const bool encodeAudio = m_model.audioSettingsEnabled();
    // The casts give the list a single type, since the controls belong to different widget
    // classes.
    for (QWidget* control :
         {static_cast<QWidget*>(f.acodec), static_cast<QWidget*>(f.abitrate),
          static_cast<QWidget*>(f.acanaux), static_cast<QWidget*>(f.adebit),
          static_cast<QWidget*>(f.again), static_cast<QWidget*>(f.chexSecondPiste),
          static_cast<QWidget*>(f.createAudioTask)})
        control->setEnabled(encodeAudio);
    display(f.acodec, s.acodec);
    // The menu holds texts, so a rate of 128 is searched as "128". A rate that is not in the menu
    // shows the first entry.
    display(f.abitrate,
            qMax(0, EncodeSettingsModel::audioBitrateMenu().indexOf(QString::number(s.abitrate))));
    display(f.acanaux, s.acanaux);
    display(f.adebit, s.adebit);
    display(f.again, s.again);
    display(f.chexSecondPiste, s.secondTrack);
    showItems(f.numSecPiste, SourceProbe::trackLabels(m_model.secondTrackMenu()),
              qMax(0, m_model.secondTrackMenu().indexOf(s.secondTrackTitle)));
    f.numSecPiste->setEnabled(m_model.secondTrackMenuEnabled());
    display(f.normalEncodage, !s.eachChapter);
    display(f.eachChapterEncodage, s.eachChapter);
    f.eachChapterEncodage->setEnabled(m_model.perChapterEnabled());

    // Subtitles
    display(f.fullProcessSubtitle, s.subtitles == EncodeSettings::Subtitles::None);
    display(f.incrustProcessSubtitle, s.subtitles == EncodeSettings::Subtitles::Burn);
    display(f.extractProcessSubtitle, s.subtitles == EncodeSettings::Subtitles::Extract);
    showItems(f.availableSubTracks,
              source.subtitleMenu.isEmpty() ? QStringList{t("TevanorControl48")}
                                            : source.subtitleMenu,
              qMax(0, source.subtitleMenu.indexOf(s.subtitleTrack)));
    const bool dvdOptions = m_model.dvdSubtitleOptionsEnabled();
    const bool srtOptions = m_model.srtOptionsEnabled();
    display(f.checkSubSource, !s.subtitlesFromSrt);
    // Marked just when subtitles are used at all, so a choice of file kept from before does not
    // show as active while they are off.
    display(f.checkSubExterne,
            s.subtitlesFromSrt && s.subtitles != EncodeSettings::Subtitles::None);
    // A first entry equal to this text is the same placeholder shown above for an empty menu, so a
    // disc listing nothing else counts as having no track.
    const bool dvdTrack = source.isDvd() && !source.subtitleMenu.isEmpty() &&
                          source.subtitleMenu.first() != t("TevanorControl48");
    f.checkSubSource->setEnabled(s.subtitles != EncodeSettings::Subtitles::None && dvdTrack);
    // An external file can be chosen for burning in; with extraction or no subtitles the box is
    // disabled.
    f.checkSubExterne->setEnabled(s.subtitles == EncodeSettings::Subtitles::Burn);
    for (QWidget* control :
         {static_cast<QWidget*>(f.availableSubTracks), static_cast<QWidget*>(f.changePalette),
          static_cast<QWidget*>(f.forceOnly), static_cast<QWidget*>(f.lisser)})
        control->setEnabled(dvdOptions);
    f.chooseSRT->setEnabled(srtOptions);
    display(f.forceOnly, s.forceOnly);
    display(f.lisser, s.lisser);
    f.paletteField->setText(s.palette.isEmpty() ? QStringLiteral("--")
                                                : QFileInfo(s.palette).fileName());
    f.srtField->setText(s.srtFile.isEmpty() ? t("TevanorControl50")
                                            : QFileInfo(s.srtFile).fileName());
    f.createSubTask->setEnabled(s.subtitles == EncodeSettings::Subtitles::Extract);

    // What to encode and the job
    display(f.toutRadio, s.what == EncodeSettings::What::Whole);
    display(f.chapitresRadio, s.what == EncodeSettings::What::Chapters);
    display(f.timeRadio, s.what == EncodeSettings::What::Time);
    // A source without chapters cannot offer a range, so ChapterSheet is not opened from here with
    // empty combos.
    f.chapitresRadio->setEnabled(source.chapterCount > 0);
    f.timeRadio->setEnabled(loaded);
    f.rangeField->setText(loaded ? m_model.rangeLength() : QStringLiteral("--"));
    display(f.make2Chunks, s.make2Chunks);
    display(f.createRecapFile, s.createRecapFile);
    display(f.optimizeForBipro, s.optimizeForBipro);
    // Offered for a disc with chapters when two tasks may run at once.
    f.optimizeForBipro->setVisible(m_model.twoHalvesOffered());
    // Visible when the model offers two halves, but enabled just for the whole title: a chosen
    // range of chapters or a length disables it.
    f.optimizeForBipro->setEnabled(s.what == EncodeSettings::What::Whole);
    display(f.reinitButton, s.reinitButton);
    f.pathDestinationField->setText(
        s.destination.isEmpty() ? QString() : QDir::toNativeSeparators(s.destination + ".avi"));
    f.encodeButton->setEnabled(loaded);
    // The other jobs need a source as the encode does: offered once there is one.
    f.createAudioTask->setEnabled(loaded);
    f.createSubTask->setEnabled(loaded);
    // Runs last and empties the field once the model has no refusal left. While one stands, its
    // message stays through the refreshes.
    if (m_model.refusal().isEmpty())
        f.refusalField->clear();
}
