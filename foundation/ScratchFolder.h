#pragma once

#include <QString>

// The private folder of scratch files, /tmp/tevanor-<uid>/ (mode 0700; in $TMPDIR when that is
// set), so that no other user
// can read, replace or plant the files our programs write and read back. Created on demand; a
// path there that is not a folder of ours with that mode is refused and replaced.
class ScratchFolder
{
public:
    static QString path(); // empty when no private folder can be had
    static QString filePath(const QString& name);
    static QString pipePath();            // "tevanorPipe"
    static QString stillFramePath(int n); // "0000000N.jpg", n = 1 … 10
};
