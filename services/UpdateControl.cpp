/*
 * Shows what an update record offers and downloads the package it links to. startUpdate() fetches
 * the record for display; beginStopNow() fetches it again, and onFetched() then asks for a
 * destination, which comes back through downloadTo(). The bytes go to a partial file and into a
 * running hash, and onDownloadEnded() moves the file to the chosen path only when status, length
 * and checksum agree. m_failure holds the first error met on the way, and abandonDownload() drops
 * a transfer without reporting one.
 */
#include "services/UpdateControl.h"

#include "foundation/FinishedFile.h"
#include "foundation/Localizer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

} // namespace

UpdateControl::UpdateControl(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    connect(&m_record, &UpdateRecord::fetchFinished, this, &UpdateControl::onFetched);
}

UpdateControl::~UpdateControl()
{
    abandonDownload();
}

QString UpdateControl::titleKey() const
{
    return m_product == UpdateRecord::Application ? QStringLiteral("updateControl12")
                                                  : QStringLiteral("updateControl14");
}

QString UpdateControl::windowTitleKey() const
{
    return m_product == UpdateRecord::Application ? QStringLiteral("updateControl13")
                                                  : QStringLiteral("updateControl15");
}

QString UpdateControl::endDetailsKey() const
{
    return m_product == UpdateRecord::Application ? QStringLiteral("updateControl9")
                                                  : QStringLiteral("updateControl16");
}

QString UpdateControl::changesText() const
{
    QString text;
    for (const QString& change : m_description.changes)
        text += change + QLatin1Char('\n');
    return text;
}

void UpdateControl::startUpdate(int product)
{
    // Any number other than Application selects the subtitle editor.
    m_product = product == UpdateRecord::Application ? UpdateRecord::Application
                                                     : UpdateRecord::SubtitleEditor;
    // Marks this fetch as one for display, so that onFetched() shows the description and does not
    // ask for a destination.
    m_refetching = false;
    m_record.fetch(m_product);
}

bool UpdateControl::isBusy() const
{
    return isDownloading() || m_record.isFetching();
}

QString UpdateControl::actionTitle() const
{
    return isDownloading() ? t("updateControl6") : t("updateControl1");
}

QString UpdateControl::statusText() const
{
    return m_status;
}

void UpdateControl::onFetched(const UpdateDescription& description)
{
    // An unreadable record leaves the description already shown as it was.
    if (!description.readable) {
        emit descriptionUnreadable();
        return;
    }
    m_description = description;
    if (m_refetching) {
        m_refetching = false;
        // A record without a usable link has nothing to download.
        if (m_description.link.isEmpty()) {
            emit descriptionUnreadable();
            return;
        }
        emit destinationWanted(m_description.proposedFileName());
        return;
    }
    m_progress = -1;
    m_status = t("updateControl5").arg(m_description.totSize);
    emit descriptionShown();
    emit stateChanged();
}

void UpdateControl::beginStopNow()
{
    // The same action starts and stops: during a download it drops the transfer and puts back the
    // status line from before it.
    if (isDownloading()) {
        abandonDownload();
        m_progress = -1;
        m_status = t("updateControl5").arg(m_description.totSize);
        emit stateChanged();
        return;
    }
    if (m_record.isFetching())
        return;
    // The record is read again before each download, so the link, size and checksum used are those
    // of this moment and not of when the window opened.
    m_refetching = true;
    m_record.fetch(m_product);
}

void UpdateControl::downloadTo(const QString& path)
{
    if (path.isEmpty() || isDownloading() || m_description.link.isEmpty())
        return;
    m_path = path;
    m_failure.clear();
    // A package that cannot be checked is not fetched at all.
    if (m_description.sha256.isEmpty()) {
        m_failure = t("UpdateWindow10");
        emit downloadFailed(m_failure);
        return;
    }
    // The hash and the byte count below belong to one download and must start empty, or a second
    // attempt would fail its checks.
    m_hash.reset();
    // A name of our own beside the destination: never a file of the user's that happens to be
    // called like the package with ".part" after it.
    m_partial = FinishedFile::reserveBeside(path);
    m_file.setFileName(m_partial);
    if (m_partial.isEmpty() || !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_failure = m_file.errorString();
        emit downloadFailed(m_failure);
        return;
    }
    m_received = 0;
    m_progress = 0;
    QNetworkRequest request(m_description.link);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // A server that stops sending for a minute has gone.
    request.setTransferTimeout(m_stallLimitMs);
    // The limit set above counts time without any bytes, so a slow download that keeps moving is
    // not cut off.
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateControl::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &UpdateControl::onDownloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateControl::onDownloadEnded);
    emit stateChanged();
}

void UpdateControl::onReadyRead()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An error page is not the package: it is never written.
    if (status.isValid() && status.toInt() != 200)
        return;
    const QByteArray bytes = m_reply->readAll();
    if (m_file.write(bytes) != bytes.size()) {
        // Set before abort(), which emits finished() at once: onDownloadEnded() runs inside that
        // call and must find this reason, or it would report a stalled server. m_reply is null
        // afterwards, hence the return.
        m_failure = m_file.errorString();
        m_reply->abort();
        return;
    }
    // Hashed as it is written, so the file need not be read again at the end.
    m_hash.addData(bytes);
    m_received += bytes.size();
}

void UpdateControl::onDownloadProgress(qint64 received, qint64 total)
{
    // The total is -1 when the server announces no length; the status then stays as it is.
    if (total <= 0)
        return;
    const double percent = 100.0 * double(received) / double(total);
    // The full 100 is left to onDownloadEnded(), which sets it only after the checks have passed.
    if (percent >= 100)
        return;
    m_progress = percent;
    // The amount is a share of the record's size, not a byte count: 25 % of a totSize of 8 shows
    // as 2.0.
    m_status = t("updateControl10")
                   .arg(percent / 100.0 * m_description.totSize, 0, 'f', 1)
                   .arg(m_description.totSize);
    emit stateChanged();
}

void UpdateControl::onDownloadEnded()
{
    QNetworkReply* reply = m_reply;
    // Cleared before any signal goes out, so that a slot that leads to abandonDownload() finds no
    // transfer to abort.
    m_reply = nullptr;
    reply->deleteLater();
    // The user's Stop never comes here (abandonDownload() disconnects first): a cancelled
    // transfer is one the server stopped feeding.
    if (reply->error() == QNetworkReply::OperationCanceledError && m_failure.isEmpty())
        m_failure = t("UpdateWindow9");
    // Bytes may have arrived since the last readyRead; they must be written and hashed too, or
    // length and checksum would not match.
    if (reply->bytesAvailable() > 0 && m_failure.isEmpty()) {
        const QByteArray rest = reply->readAll();
        if (m_file.write(rest) == rest.size()) {
            m_hash.addData(rest);
            m_received += rest.size();
        } else
            m_failure = m_file.errorString();
    }
    // Flushed explicitly because close() returns no result: a disk that fills up on the last
    // buffered bytes is noticed here.
    const bool flushed = m_file.flush();
    m_file.close();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // The first failure is kept and the rest are skipped. A missing Content-Length converts to 0,
    // which turns off the comparison of lengths, but an empty package is still refused. toHex()
    // gives lower-case digits, so the checksum must be in lower case to match.
    if (m_failure.isEmpty()) {
        if (reply->error() != QNetworkReply::NoError)
            m_failure = reply->errorString();
        else if (status.isValid() && status.toInt() != 200)
            m_failure =
                QStringLiteral("HTTP %1 %2")
                    .arg(status.toInt())
                    .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        else if (!flushed)
            m_failure = m_file.errorString();
        else if (m_received == 0 || (announced > 0 && m_received != announced))
            m_failure = t("UpdateWindow2").arg(m_received).arg(announced);
        else if (const QString got = QString::fromLatin1(m_hash.result().toHex());
                 got != m_description.sha256)
            m_failure = t("UpdateWindow11").arg(got, m_description.sha256);
    }
    // Until this point a file already at m_path is untouched, so a failed download does not cost
    // the user the old one.
    if (m_failure.isEmpty()) {
        // The user agreed to replace a file of that name in the save panel.
        if (!FinishedFile::putInPlace(m_partial, m_path))
            m_failure = t("UpdateWindow3").arg(m_path);
    }
    // This also covers a failure of the step above, so the partial file does not stay behind.
    if (!m_failure.isEmpty()) {
        QFile::remove(m_partial);
        m_progress = -1;
        m_status = t("updateControl5").arg(m_description.totSize);
        emit stateChanged();
        emit downloadFailed(m_failure);
        return;
    }
    m_progress = 100;
    m_status = t("updateControl7").arg(m_description.totSize);
    emit stateChanged();
    emit downloadFinished(m_path);
}

void UpdateControl::abandonDownload()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // Disconnected before abort(), which would otherwise run onDownloadEnded() at once and report
    // the user's Stop as a failure.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    // Closed before the removal, as some systems do not delete an open file.
    m_file.close();
    QFile::remove(m_partial);
}
