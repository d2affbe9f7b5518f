#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

class Tn3TaskView;

// What the details sheets of a task show, read afresh from its records.
class TaskDetails
{
public:
    // The encode sheet: its fields by name ("vidCodecInfo" …), and which controls are enabled.
    struct Encode
    {
        QMap<QString, QString> fields;
        QString picture; // the task's "screen.jpg"
        bool priorityEnabled = false;
        bool commandEnabled = false;
        int priority = 1;
    };
    // The general sheet of every other kind.
    struct General
    {
        QString uid;
        QString state;
        QString label;
        QString icon;
        QString description;
    };

    static bool usesEncodeSheet(const QString& type);
    // The length an encode makes ("hh:mm:ss"): the source's for the whole title, the chosen
    // range's or length's otherwise. `e` is its "encodage.plist", `source` its
    // "infoSource.plist".
    static QString encodedLength(const QVariantMap& e, const QVariantMap& source);
    static Encode encode(const Tn3TaskView& item);
    static General general(const Tn3TaskView& item);
};
