#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
#include <QNetworkReply>

// One product's update description: a property-list dictionary on the maker's update server.
// The application (product 1) reads "/updates/tn3check.xml", the subtitle editor (product 2)
// "/updates/vlmcheck.xml".
struct UpdateDescription
{
    bool readable = false;
    QString lastVersion;
    QString dateSortie;
    QString sysMin;
    QString tailleTotale;
    double totSize = 0; // tailleTotale as a number, 0 when it is not one
    QUrl link;          // only an https address; anything else leaves it empty
    QString sha256;     // the package's checksum, 64 hexadecimal digits; empty when not given
    QStringList changes;

    // The name the download is offered under: the link's last path component.
    QString proposedFileName() const;
};

// Fetches a description in the background, with a time limit. A record that cannot be fetched
// or read arrives with `readable` false; a fetch already under way is not started twice.
class UpdateRecord : public QObject
{
    Q_OBJECT
public:
    enum Product
    {
        Application = 1,
        SubtitleEditor = 2
    };

    explicit UpdateRecord(QObject* parent = nullptr);
    ~UpdateRecord() override;

    // The server: the setting `updateServer` (a mirror), else $TEVANOR_UPDATE_SERVER, else the
    // maker's. A folder given as a file:// address serves as well as a web server.
    static QString server();
    static QUrl recordUrl(int product);
    // An address a record or a package is fetched from: https; plain http only from this
    // machine (a mirror on it, a test); a local file only when the server is a local folder.
    static bool isTrusted(const QUrl& address);
    // The changes are the list under the key named by the text of "updateControl11", so each
    // language reads its own list.
    static UpdateDescription parse(const QByteArray& record);

    void fetch(int product, int timeoutSeconds = 15);
    bool isFetching() const;

signals:
    void fetchFinished(const UpdateDescription& description);

private:
    void onFinished(QNetworkReply* reply);

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
};

Q_DECLARE_METATYPE(UpdateDescription)
