/*
 * Links controls to their help entries by object name. applyHelpTags() walks the widgets below a
 * root, looks each name up in one constant table and stores the tag found as a property on the
 * widget. HelpBubbleFilter later reads that property when the pointer rests on the control, and
 * sends the number on in its notification. The table is thus consulted when a window is prepared,
 * not while the pointer moves, and a control that was not tagged by then gets no bubble.
 */
#include "services/ui/HelpTags.h"

#include <QHash>
#include <QWidget>

namespace {

// Each control with help, by the name its form gives it, and the tag of its entry in the help
// table (resources/bubbles/<language>.plist).
const QHash<QString, int>& tags()
{
    // The tags run in three blocks without gaps: 100 to 160, 200 to 239 and 300 to 338. Keys are
    // compared whole and with case, so "modifTime" finds 100 and "ModifTime" finds nothing. A
    // suffix such as "_3" is simply part of the name: "matrixAfter_3" has its own row with 208,
    // and no code adds 3 to 205. Renaming a control in its form therefore means renaming its key
    // here, otherwise its help disappears without any error. A new row needs a tag other than 0,
    // which stands for "no help", and a key not used yet, since a hash keeps one value per key.
    static const QHash<QString, int> table = {{"modifTime", 100},
                                              {"anglePopup", 101},
                                              {"realanglePopup", 102},
                                              {"videoCodec", 103},
                                              {"qvPopup", 104},
                                              {"passpopup", 105},
                                              {"sizeCheck", 106},
                                              {"sizeMaxiFile", 107},
                                              {"videoDeb", 108},
                                              {"ratioPopup", 109},
                                              {"largeurField", 110},
                                              {"hauteurField", 111},
                                              {"checkAdapt", 112},
                                              {"leftField", 113},
                                              {"rightField", 114},
                                              {"topField", 115},
                                              {"bottomField", 116},
                                              {"cropButton", 117},
                                              {"deinterlaceBtn", 118},
                                              {"reducBruit", 119},
                                              {"unsharp", 120},
                                              {"unsharpValue", 121},
                                              {"checkFramerate", 122},
                                              {"framerate", 123},
                                              {"changeFourcc", 124},
                                              {"fourccCode", 125},
                                              {"fullProcessAudio", 126},
                                              {"copyProcessAudio", 127},
                                              {"noProcessAudio", 128},
                                              {"pistePopup", 129},
                                              {"acodec", 130},
                                              {"abitrate", 131},
                                              {"acanaux", 132},
                                              {"adebit", 133},
                                              {"again", 134},
                                              {"chexSecondPiste", 135},
                                              {"numSecPiste", 136},
                                              {"normalEncodage", 137},
                                              {"eachChapterEncodage", 138},
                                              {"fullProcessSubtitle", 139},
                                              {"incrustProcessSubtitle", 140},
                                              {"extractProcessSubtitle", 141},
                                              {"checkSubSource", 142},
                                              {"availableSubTracks", 143},
                                              {"changePalette", 144},
                                              {"forceOnly", 145},
                                              {"lisser", 146},
                                              {"checkSubExterne", 147},
                                              {"chooseSRT", 148},
                                              {"toutRadio", 149},
                                              {"chapitresRadio", 150},
                                              {"timeRadio", 151},
                                              {"make2Chunks", 152},
                                              {"createRecapFile", 153},
                                              {"optimizeForBipro", 154},
                                              {"reinitButton", 155},
                                              {"pathDestinationField", 156},
                                              {"saveAsFile", 157},
                                              {"createSubTask", 158},
                                              {"createAudioTask", 159},
                                              {"encodeButton", 160},
                                              {"matrixDestination_0", 200},
                                              {"matrixDestination_1", 201},
                                              {"matrixDimensions_0", 202},
                                              {"matrixDimensions_1", 203},
                                              {"matrixDimensions_2", 204},
                                              {"matrixAfter_0", 205},
                                              {"matrixAfter_1", 206},
                                              {"matrixAfter_2", 207},
                                              {"matrixAfter_3", 208},
                                              {"matrixAfter_4", 209},
                                              {"desacFenFinEncodage", 210},
                                              {"closeManager", 211},
                                              {"desacOpenDML", 212},
                                              {"desacSoundBulle", 213},
                                              {"bulleDelai", 214},
                                              {"matrixTask_0", 215},
                                              {"matrixTask_1", 216},
                                              {"matrixTask_2", 217},
                                              {"sliderOpacity", 218},
                                              {"checkSupprTerm", 219},
                                              {"checkAutoLaunch", 220},
                                              {"nbreTasks", 221},
                                              {"matrixEmpTmp_0", 222},
                                              {"matrixEmpTmp_1", 223},
                                              {"matrixPreview_0", 224},
                                              {"matrixPreview_1", 225},
                                              {"matrixPreview_2", 226},
                                              {"checkIndexes", 227},
                                              {"btnMatrix", 228},
                                              {"btnShreck", 229},
                                              {"btnBlondin", 230},
                                              {"btnPulp", 231},
                                              {"btnStandard", 232},
                                              {"donotAffectIcones", 233},
                                              {"desacAutoSelec", 234},
                                              {"langueAudio", 235},
                                              {"langueSub", 236},
                                              {"matrixMaj_0", 237},
                                              {"matrixMaj_1", 238},
                                              {"checkNow", 239},
                                              {"bigCut", 300},
                                              {"bigJoin", 301},
                                              {"bigRepair", 302},
                                              {"bigVob", 303},
                                              {"bigAudio", 304},
                                              {"bigAddTrack", 305},
                                              {"bigWorkshop", 306},
                                              {"bigOgm", 307},
                                              {"bigSub", 308},
                                              {"chooseCutFile", 309},
                                              {"markField", 310},
                                              {"actPopup", 311},
                                              {"precisement", 312},
                                              {"markSizeField", 313},
                                              {"preregCut", 314},
                                              {"createCut", 315},
                                              {"joinList", 316},
                                              {"delCkeckAvi", 317},
                                              {"createJoin", 318},
                                              {"fixForPlatine", 319},
                                              {"createRepair", 320},
                                              {"createJoinVob", 321},
                                              {"codecSoundDest", 322},
                                              {"debitSoundDest", 323},
                                              {"createSound", 324},
                                              {"chooseMuxVideo", 325},
                                              {"chooseMuxAudio", 326},
                                              {"createMux", 327},
                                              {"chooseWorkshopFile", 328},
                                              {"moreinfoBTN", 329},
                                              {"fourccChange", 330},
                                              {"completEncBtn", 331},
                                              {"rencOnlyAudioBTN", 332},
                                              {"reconstruireFilmBTN", 333},
                                              {"extractVideoBTN", 334},
                                              {"extractAudioBTN", 335},
                                              {"createOgm", 336},
                                              {"subFormat", 337},
                                              {"convertSub", 338}};
    // The table is built at the first call and lives until the program ends, so returning a
    // reference is enough and later calls copy nothing. Its initialisation as a local static is
    // also protected by the language if two threads come here at once.
    return table;
}

} // namespace

// Gives the tag for an object name, or 0 when the name has no row. For example "cropButton" gives
// 117, while an empty name, which is what a widget has until one is set, gives 0. Callers can use
// the result directly as a condition, as applyHelpTags() does, as long as no row carries the tag
// 0.
int helpTagOf(const QString& objectName)
{
    return tags().value(objectName, 0);
}

// Lists the tags in use, one value for each row, in a new list that the caller may change freely.
// The order is that of the hash, which is unspecified and can differ between runs, so sort the
// list before comparing it or showing it. Two rows sharing a tag would make it appear twice; at
// present each tag belongs to a single row.
QList<int> helpTags()
{
    return tags().values();
}

// Call this once the controls exist and have their object names: a widget created or renamed
// afterwards is not tagged until the next call. Calling it again on the same root is harmless, as
// the same values are written again. The result counts the widgets tagged in this call, including
// those that already had a tag, so it can be used to check that a window's names still match the
// table.
int applyHelpTags(QWidget* root)
{
    int tagged = 0;
    // The search goes down through the children at every depth but leaves out the root itself, so
    // a name on the root has no effect. Widgets with the same name are each tagged and each
    // counted.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // A tag of 0 must not be stored: HelpBubbleFilter tests whether the property is there, not
        // its value, so a stored 0 would make it ask for a bubble with tag 0. Labels, layout
        // containers and other widgets without a row are passed over here.
        if (const int tag = helpTagOf(widget->objectName())) {
            // This property is the link to HelpBubbleFilter, which reads it under the same
            // kHelpTag name and converts it back with toInt(). It belongs to the widget and goes
            // away with it, so there is no separate list to keep up to date.
            widget->setProperty(kHelpTag, tag);
            ++tagged;
        }
    }
    return tagged;
}
