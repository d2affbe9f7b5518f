/*
 * Builds the site's web addresses from one constant, and the donation address as a query on the
 * PayPal page; nothing is fetched or stored here.
 */
#include "services/WebAddresses.h"

#include <QUrlQuery>

namespace {

// No slash at the end, because forum() and UpdateRecord::recordUrl() append paths that begin with
// one.
const char* const kSite = "https://tevanor.org";

} // namespace

QString WebAddresses::updateServer()
{
    return QString::fromLatin1(kSite);
}

QUrl WebAddresses::forum()
{
    return QUrl(QString::fromLatin1(kSite) + QStringLiteral("/forum/"));
}

QUrl WebAddresses::donation(const QString& currency)
{
    QUrl url(QStringLiteral("https://www.paypal.com/donate"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("business"), QStringLiteral("donate@tevanor.org"));
    query.addQueryItem(QStringLiteral("item_name"), QStringLiteral("Tevanor"));
    query.addQueryItem(QStringLiteral("no_note"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("tax"), QStringLiteral("0"));
    // The match is exact: "USD" gives USD, while "usd" or an empty string falls back to EUR.
    query.addQueryItem(QStringLiteral("currency_code"), currency == QLatin1String("USD")
                                                            ? QStringLiteral("USD")
                                                            : QStringLiteral("EUR"));
    url.setQuery(query);
    return url;
}
