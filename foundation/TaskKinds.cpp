/*
 * Holds the fixed table that ties a task's stored type to its worker, start mode and records, and
 * looks kinds up in it.
 */
#include "foundation/TaskKinds.h"

const std::vector<TaskKind>& TaskKinds::all()
{
    // Built once, on the first call, and never changed, so the pointers find returns stay valid
    // until the program ends. The type strings are matched against those stored in existing tasks:
    // renaming one makes older tasks unknown.
    static const std::vector<TaskKind> kinds = {
        {"encodetask", "EncodingProcess", "only", {"encodage.plist", "infoSource.plist"}},
        {"encodetask2", "EncodingProcess", "first", {"encodage.plist", "infoSource.plist"}},
        {"encodetask3", "EncodingProcess", "second", {"encodage.plist", "infoSource.plist"}},
        {"audioonlytask", "AudioonlyProcess", "", {"encodage.plist", "infoSource.plist"}},
        {"subouttask", "SubProcess", "", {"subProcess.plist", "infoSource.plist"}},
        {"addtracktask", "MuxProcess", "", {"muxage.plist"}},
        {"cuttask", "SplitProcess", "", {"cutProcess.plist"}},
        {"cuttask2", "SplitProcess2", "", {"cutProcess.plist"}},
        {"jointask", "JoinProcess", "", {"joinProcess.plist"}},
        {"jointask2", "JoinProcess2", "", {"joinProcess.plist"}},
        {"jointaskvob", "JoinVobProcess", "", {"joinProcess.plist"}},
        {"repairtask", "RepairProcess", "1", {"repairProcess.plist"}},
        {"AVIWTasks1", "RepairProcess", "2", {"repairProcess.plist"}},
        {"AVIWTasks2", "RepairProcess", "3", {"repairProcess.plist"}},
        {"AVIWTasks3", "ReencAudioProcess", "", {"rencodeProcess.plist"}},
        {"soundtask", "SoundProcess", "", {"soundProcess.plist"}},
        {"extractOnlyAudio", "ExtactAudioFfmpeg", "", {"encodage.plist", "infoSource.plist"}},
        {"demuxogmtask", "OgmProcess", "", {"demuxProcess.plist"}},
        {"reencAviMpgFiles", "ReencProcess", "", {"encodage.plist", "preview.plist"}},
    };
    return kinds;
}

// The match is exact and case-sensitive, and callers must be ready for a null result.
const TaskKind* TaskKinds::find(const QString& type)
{
    for (const TaskKind& kind : all()) {
        if (kind.type == type)
            return &kind;
    }
    return nullptr;
}

bool TaskKinds::isJoinWithInputs(const QString& type)
{
    // "jointask2" is a join kind in the table as well, but gives false here.
    return type == QLatin1String("jointask") || type == QLatin1String("jointaskvob");
}
