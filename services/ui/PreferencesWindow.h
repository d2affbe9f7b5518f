#pragma once

#include "services/PrefControl.h"

#include <QMainWindow>
#include <functional>
#include <memory>

namespace Ui {
class PreferencesPanes;
}
class QButtonGroup;
class QToolBar;

// The preferences: seven panes chosen from a toolbar, the window taking each pane's size. Every
// control writes its setting at once through PrefControl; the file and folder choosers and the
// storage confirmation are window-modal sheets.
class PreferencesWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit PreferencesWindow(QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    enum Pane
    {
        General,
        Icons,
        Tasks,
        Preview,
        Languages,
        Help,
        Updates
    };
    void showPane(int pane);
    int currentPane() const;
    Ui::PreferencesPanes& panes() { return *m_panes; }
    PrefControl& control() { return m_control; }
    QToolBar* prefsToolBar() const { return m_toolBar; }
    QButtonGroup* matrix(const QString& name) const;

    // How a file or a folder is asked for, and the storage change confirmed (sheets; the tests
    // answer at once). `done` gets the chosen path, or an empty one when cancelled.
    using Chooser = std::function<void(QWidget* parent, std::function<void(const QString&)> done)>;
    void setFileChooser(Chooser chooser) { m_chooseFile = std::move(chooser); }
    void setFolderChooser(Chooser chooser) { m_chooseFolder = std::move(chooser); }
    using Confirmation = std::function<void(QWidget* parent, std::function<void(bool)> done)>;
    void setConfirmation(Confirmation confirm) { m_confirm = std::move(confirm); }

    // Fills every control from the settings (absent settings leave the form's defaults).
    void fill();

signals:
    void manualRequested();
    void updateCheckRequested();

private:
    void buildToolBar();
    void makeGroups();
    void bind();
    void onStorageChosen(int row);
    void moveStorageTo(int row, const QString& folder);
    void restoreStorage();
    void onPlayerChosen(int row);
    void showPlayer();
    void markIconSet();
    void alert(const QString& objectName, const QString& text, const QString& informative);

    std::unique_ptr<Ui::PreferencesPanes> m_panes;
    PrefControl m_control;
    QToolBar* m_toolBar = nullptr;
    QList<QSize> m_paneSizes;
    Chooser m_chooseFile;
    Chooser m_chooseFolder;
    Confirmation m_confirm;
};
