#pragma once

#include "services/UpdateRecord.h"

#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
#include <QNetworkReply>

// What the update window shows and does: the description of the application (product 1) or of
// the subtitle editor (product 2), and the download of its package. The package is written under
// a temporary name beside the chosen file and takes the chosen name only once it is complete,
// so a stopped or failed download never leaves a file that looks whole.
class UpdateControl : public QObject
{
    Q_OBJECT
public:
    explicit UpdateControl(QObject* parent = nullptr);
    ~UpdateControl() override; // a download under way is abandoned, its partial file removed

    // Fetches the description; descriptionShown() or descriptionUnreadable() follows.
    void startUpdate(int product);
    int numGlob() const { return m_product; }
    QString titleKey() const;       // "updateControl12" or "updateControl14"
    QString windowTitleKey() const; // "updateControl13" or "updateControl15"
    QString endDetailsKey() const;  // "updateControl9" or "updateControl16"
    const UpdateDescription& description() const { return m_description; }
    // The changes, one per line.
    QString changesText() const;

    // The action button: download when idle (the description is fetched again first, then
    // destinationWanted() asks where), stop while downloading.
    void beginStopNow();
    // The user's answer to destinationWanted(): an empty path is a cancel.
    void downloadTo(const QString& path);
    bool isDownloading() const { return bool(m_reply); }
    bool isBusy() const; // fetching or downloading: the window may not close
    QString downloadedFile() const { return m_path; }

    QString actionTitle() const; // "updateControl1" to download, "updateControl6" to stop
    QString statusText() const;
    double progress() const { return m_progress; } // 0..100, negative: indeterminate
    QString failure() const { return m_failure; }
    // How long the server may stay silent before the download fails (a minute; tests shorten it).
    void setStallLimit(int ms) { m_stallLimitMs = ms; }

signals:
    void descriptionShown();
    void descriptionUnreadable();
    void destinationWanted(const QString& proposedName);
    void stateChanged();
    void downloadFinished(const QString& path);
    void downloadFailed(const QString& reason);

private:
    void onFetched(const UpdateDescription& description);
    void onReadyRead();
    void onDownloadProgress(qint64 received, qint64 total);
    void onDownloadEnded();
    void abandonDownload();

    UpdateRecord m_record;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QString m_partial;
    int m_stallLimitMs = 60000;
    UpdateDescription m_description;
    int m_product = UpdateRecord::Application;
    bool m_refetching = false;
    QString m_path;
    qint64 m_received = 0;
    double m_progress = -1;
    QString m_status;
    QString m_failure;
};
