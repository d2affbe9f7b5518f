#include "foundation/MediaPrograms.h"

#include "foundation/ResourceFolder.h"

QString MediaPrograms::path(const QString& name)
{
    // "/dmplayer.app//Contents/MacOS/dmplayer" names the program by its last component.
    const QString program = name.section(QLatin1Char('/'), -1);
    return ResourceFolder::filePath(program);
}
