#pragma once

#include <QString>
#include <QUrl>

// The maker's addresses on the web: the update server, the forum, the donation pages.
class WebAddresses
{
public:
    static QString updateServer();
    static QUrl forum();
    // The payment service's donation page for "Tevanor", no note, no tax, in "EUR" or "USD".
    static QUrl donation(const QString& currency);
};
