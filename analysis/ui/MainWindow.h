#pragma once

#include "analysis/JobCreator.h"

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>

namespace Ui {
class MainWindow;
}
class QMenu;
class ChapterSheet;
class CropSheet;
class EncodeSettingsModel;
class PreviewPlayer;
class PreviewRemote;
class TevanorControl;
class TimeSheet;

// The main window: the source (dropped, opened, or handed over by another launch) and its
// analysis, the settings of the encode on their tabs, what to encode, the destination, and the
// three jobs. Every rule is the settings model's; the window shows it and forwards the user's
// edits, and says why an edit or a job is refused.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Whether the queue will start what is queued now (it runs, or starts tasks by itself):
    // otherwise the status bar says how to start it.
    void setQueueStartsTasks(std::function<bool()> check) { m_queueStartsTasks = std::move(check); }
    MainWindow(TevanorControl& control, EncodeSettingsModel& model, QWidget* parent = nullptr);
    ~MainWindow() override;

    Ui::MainWindow& form() { return *m_form; }
    TevanorControl& control() { return m_control; }
    EncodeSettingsModel& model() { return m_model; }

    // What the user's actions do, callable as they are (tests, the other windows).
    void openSource(const QString& path);        // a drop, the open dialog, a later launch
    void chooseDestination(const QString& path); // what the save dialog gives
    void encode();
    void audioJob();
    void subtitleJob();
    ChapterSheet* openChapterSheet();
    TimeSheet* openTimeSheet();
    TimeSheet* openDurationSheet();
    CropSheet* openCropSheet();
    // The source as it would be encoded; one chapter; from a percent of the source (crop sheet).
    void previewSource();
    void previewChapter(int chapter);
    void previewFrom(int percent);

    QDialog* analysisSheet() const { return m_analysisSheet; }
    QMessageBox* errorSheet() const { return m_errorSheet; }
    QString refusalText() const;
    PreviewPlayer& preview() { return *m_preview; }
    PreviewRemote& remote() { return *m_remote; }

    // Enables the menu items for the window's state (a source, an analysis, a sheet).
    void validateMenus();
    void fillDiscMenu(QMenu* menu);

signals:
    // The window works (an analysis, a crop detection, a still): the application icon blinks.
    void workingChanged(bool working);
    // The tools button: the tools window takes this one's place.
    void toolsRequested();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::function<bool()> m_queueStartsTasks;
    void buildMenus();
    void bindControls();
    void bindAnalysis();
    void refresh();
    void refreshSource();
    void showAnalysisSheet();
    void closeAnalysisSheet();
    void showAnalysisFailure(const QString& messageKey, const QString& informativeKey,
                             bool retryOffered);
    void showAlert(const QString& messageKey, const QString& informativeKey);
    void showErrorSheet(const QString& text);
    void showNotice(const QString& text);
    void showRefusal(const QString& reason);
    void askForDestination();
    void restoreDestination();
    // The user's videos folder where it exists, else the home folder.
    static QString videosFolder();
    void afterJob(const JobCreator::Result& result);
    // What the status bar says of queued tasks: their titles, and how to start a stopped queue.
    void sayQueued(const QStringList& uids);
    void resetSource();
    void updateWorking();

    TevanorControl& m_control;
    EncodeSettingsModel& m_model;
    std::unique_ptr<Ui::MainWindow> m_form;
    JobCreator m_creator;
    QPointer<QDialog> m_analysisSheet;
    QPointer<QLabel> m_analysisText;
    QPointer<QMessageBox> m_errorSheet;
    QString m_analysedPath;
    bool m_destinationChosenForSource = false; // the save dialog proposes the name chosen
    bool m_working = false;
    bool m_cropBusy = false;
    PreviewPlayer* m_preview;
    // A window of its own: the sheets of this window must not block it.
    std::unique_ptr<PreviewRemote> m_remote;
};
