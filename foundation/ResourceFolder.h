#pragma once

#include <QString>

// The folder where the media programs, images, sounds and strings lie. Resolved at every call:
// $TEVANOR_RESOURCES when set, else <executable folder>/../share/tevanor3 when it exists, else
// the build tree's resources/ folder.
class ResourceFolder
{
public:
    static QString path();
    static QString filePath(const QString& name);
};
