#include "services/UpdateRecord.h"

#include "foundation/Localizer.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "services/WebAddresses.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {

// A record is a few hundred bytes; anything far larger is not one.
constexpr qint64 kLargestRecord = 1 << 20;

QString textValue(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().trimmed();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toString();
    default:
        return {};
    }
}

} // namespace

QString UpdateDescription::proposedFileName() const
{
    return QFileInfo(link.path()).fileName();
}

UpdateRecord::UpdateRecord(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    qRegisterMetaType<UpdateDescription>();
}

UpdateRecord::~UpdateRecord()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QString UpdateRecord::server()
{
    QString server = Settings::string(SettingsKeys::updateServer).trimmed();
    if (server.isEmpty())
        server = qEnvironmentVariable("TEVANOR_UPDATE_SERVER");
    if (server.isEmpty())
        server = WebAddresses::updateServer();
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server;
}

QUrl UpdateRecord::recordUrl(int product)
{
    return QUrl(server() + (product == Application ? QStringLiteral("/updates/tn3check.xml")
                                                   : QStringLiteral("/updates/vlmcheck.xml")));
}

bool UpdateRecord::isTrusted(const QUrl& address)
{
    const QString scheme = address.scheme();
    const bool thisMachine =
        address.host() == QLatin1String("localhost") || QHostAddress(address.host()).isLoopback();
    return address.isValid() &&
           (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && thisMachine) ||
            (scheme == QLatin1String("file") && server().startsWith(QLatin1String("file:"))));
}

UpdateDescription UpdateRecord::parse(const QByteArray& record)
{
    UpdateDescription description;
    const std::optional<QVariant> root = PropertyList::fromBytes(record);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return description;
    const QVariantMap map = root->toMap();
    // The version is compared as text with ours: a number is not a version's text.
    const QVariant last = map.value(QStringLiteral("lastVersion"));
    if (last.typeId() == QMetaType::QString)
        description.lastVersion = last.toString().trimmed();
    if (description.lastVersion.isEmpty())
        return description;
    description.readable = true;
    description.dateSortie = textValue(map, QStringLiteral("dateSortie"));
    description.sysMin = textValue(map, QStringLiteral("sysMin"));
    description.tailleTotale = textValue(map, QStringLiteral("tailleTotale"));
    bool number = false;
    const double size = description.tailleTotale.toDouble(&number);
    description.totSize = number && size > 0 ? size : 0;
    // The link comes from the network: only a trusted address is ever downloaded.
    const QUrl link(textValue(map, QStringLiteral("link")), QUrl::StrictMode);
    if (isTrusted(link))
        description.link = link;
    // Without it, the package is not downloaded: nothing else tells it is the maker's.
    static const QRegularExpression hexadecimal(QStringLiteral("^[0-9a-f]{64}$"));
    const QString checksum = textValue(map, QStringLiteral("sha256")).trimmed().toLower();
    if (hexadecimal.match(checksum).hasMatch())
        description.sha256 = checksum;
    for (const QVariant& change : map.value(tr_key(QStringLiteral("updateControl11"))).toList()) {
        if (change.typeId() == QMetaType::QString)
            description.changes << change.toString();
    }
    return description;
}

// Until its answer is handled: a reply that failed at once (a missing local file) has
// already finished, but its answer is still on its way.
bool UpdateRecord::isFetching() const
{
    return !m_reply.isNull();
}

void UpdateRecord::fetch(int product, int timeoutSeconds)
{
    if (isFetching())
        return;
    // The checksum the package is held to comes with the record: a record that anyone on the
    // way could change is not read.
    if (!isTrusted(recordUrl(product))) {
        QMetaObject::invokeMethod(
            this, [this] { emit fetchFinished(UpdateDescription{}); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(recordUrl(product));
    request.setTransferTimeout(qMax(1, timeoutSeconds) * 1000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    reply->setReadBufferSize(kLargestRecord + 1);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void UpdateRecord::onFinished(QNetworkReply* reply)
{
    if (reply != m_reply) {
        reply->deleteLater();
        return;
    }
    UpdateDescription description;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() == QNetworkReply::NoError && (!status.isValid() || status.toInt() == 200)) {
        const QByteArray record = reply->read(kLargestRecord + 1);
        if (record.size() <= kLargestRecord)
            description = parse(record);
    }
    reply->deleteLater();
    m_reply = nullptr;
    emit fetchFinished(description);
}
