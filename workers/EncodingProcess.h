#pragma once

#include "foundation/TaskWorker.h"
#include "workers/EncodingCommand.h"
#include "workers/SoundAhead.h"
#include "workers/SoundApart.h"

#include <memory>
#include <optional>

class StepOutput;

// One encoding pass: builds the mencoder command from the task's records, runs it, reports its
// progress and performs the end of the pass (recap folder, end of job, chunk of a join, video
// code).
//
// The encoder writes under the partial name of the film ("Film.part.avi"); the pass that ends
// the encode renames it into place. The name is claimed in the folder of the member that ends the
// encode (the second pass's for two passes), so that a pass restarted after a crash writes the
// same file again.
//
// A DVD's sound is made apart from the picture where tcprobe can cut it (see SoundApart): the
// encoder then writes the picture alone ("Film.part.picture.avi"), and the pass that ends the
// encode goes on in two more steps, the cut of the track ("Film.part.sound") and the film that
// ffmpeg makes of both. The second pass of two makes the sound while it encodes the picture
// (see SoundAhead) when the first pass's picture tells it how long it is: only the film is left
// then.
class EncodingProcess : public TaskWorker
{
    Q_OBJECT
public:
    EncodingProcess(WorkerController* controller, QObject* parent = nullptr);
    ~EncodingProcess() override;

    // pass: "only", "first" or "second".
    void startProcess(const QString& uid, const QString& pass);
    void changeBoolAff() { m_afficherFPS = !m_afficherFPS; }
    void changeDisplay() override { changeBoolAff(); }
    // The stop button: with a picture made alone, the film is the picture made so far.
    void userStop() override;
    bool isCompleting() const override { return m_completing; }
    // The picture's encoder and the sound made beside it pause and resume together.
    bool pauseProcess() override;
    bool resumeProcess() override;

    // The film's final name once the encode is over; the file being written meanwhile.
    const QString& pathFile() const { return m_pathFile; }
    QString writtenFile() const;

    // The member whose muxing makes the film of this encode's chain, or "" when the encode itself
    // (or its second pass) makes it.
    static QString filmMaker(const QString& uid14, const QVariantMap& encodage);

protected:
    void handleChunk(const QString& text) override;
    void completeTask() override;
    QStringList expectedOutputs() const override;

private:
    // About what the film of this pass will hold, less what its file holds already.
    qint64 expectedBytes(const QVariantMap& encodage) const;
    bool checkInputs(const QVariantMap& encodage, const QVariantMap& infoSource);
    bool claimOutputs(const QString& pass, const QVariantMap& encodage, bool extractsSubtitles);
    void writeHandOverRecords();
    void prepareRecapFolder();
    void noteMissedPlan();
    void announceEndOfJob();
    // Waited for when a join or a cut follows, which reads the film.
    void changeFourcc(bool waited);

    enum class Stage
    {
        Picture,    // the encoder
        Sound,      // the track's frames cut from the title
        AheadSound, // the picture is made; the sound made beside it is not yet
        Film        // the sound laid beside the picture (or the picture copied without its first)
    };
    // `firstPass`: what the first pass recorded for the second (empty for any other pass).
    void decideHowTheSoundIsMade(const QVariantMap& encodage, const QVariantMap& infoSource,
                                 const QVariantMap& firstPass);
    static ChapterRange::Marks chapterMarks(const QVariantMap& infoSource,
                                            const QVariantMap& firstPass);
    // What the second pass must do as the first did: how the sound is made, the range's marks.
    void rememberForTheSecondPass(const ChapterRange::Marks& marks) const;
    // The track and its encoding from the records; whether tcprobe can cut it (asked of tcprobe
    // when `ask`).
    bool prepareSoundApart(const QVariantMap& encodage, const QVariantMap& infoSource,
                           bool ask = true);
    // The picture read back: how long it lasts, and whether the made-up picture the player gave
    // first can go (never `asItIs`). False when it holds no picture: the task then fails with
    // `noPicture`.
    bool readPicture(const QString& noPicture, bool asItIs);
    struct PictureFacts
    {
        double seconds = 0;      // how long the film's picture lasts
        double frameSeconds = 0; // one frame
        bool dropFirst = false;  // the made-up first picture goes
        double shiftMs = 0;      // where it starts against the disc's first picture
    };
    std::optional<PictureFacts> pictureFacts(bool asItIs) const;
    // The first pass's picture, for the second to make its sound while it encodes.
    void rememberPictureForTheSecondPass() const;
    void startSoundAhead(const QVariantMap& firstPass);
    // The sound made beside the picture is for this very picture, and has not failed.
    bool soundAheadFits() const;
    // After the picture: the film of the sound made beside it, once that is done, or the cut
    // and the film after it.
    void soundAfterPicture();
    void dropSoundAhead();         // stopped, its files gone
    void saveSoundAheadCommands(); // into the task's command, once
    // Where the picture starts against the disc's, for the members that add its sound.
    void writeFirstPicture() const;
    // The picture as it is becomes the film's partial file; false when it could not (the task
    // then fails).
    bool putPictureInPlace();
    // Stopped: the picture made so far is the film, without its sound, and that is said.
    void keepPictureAlone();
    void failFilm(const QString& reason);
    QString pictureFile() const; // what the encoder writes
    QString soundFile() const;
    QString soundMadeFile() const;
    void saveStepCommand(const QString& program, const QStringList& arguments);
    void saveCommandLine(const QString& line);
    void startSoundCut();
    void startFilm();
    void removeSoundApartFiles();
    void removeSound(); // the cut sound, what tcprobe was writing, the sound made beside
    void finishFilm();

    Stage m_stage = Stage::Picture;
    bool m_pictureApart = false; // the encoder makes the picture alone, every frame of it
    bool m_soundApart = false;   // and this pass makes its sound
    SoundApart::Track m_track;
    SoundApart::Encoding m_encoding;
    double m_pictureSeconds = 0;
    QString m_cutReport; // what tcprobe said
    QString m_commands;  // every command the pass ran
    bool m_progressSeen = false;
    QString m_beforeProgress; // what the encoder said before its first progress line
    bool m_extraFirstPicture = false;
    bool m_dropFirstPicture = false; // the made-up picture goes when the film is made
    double m_frameSeconds = 0;
    bool m_withoutBFrames = false;         // the codec's frames come in their order (XviD, DivX 3)
    bool m_pictureStartsFrameLate = false; // with the range's second frame
    bool m_userStopped = false;            // before the end of the pass began
    QString m_stopRemark;
    QString m_copyRemark; // a copied sound that the disc starts after the picture

    QString m_idTaskSave;
    QString m_pass;
    QString m_pathFile;
    QString m_fourcc;
    QString m_debutDate;
    qint64 m_dureeSec = 0;
    int m_debitVideo = 0;
    bool m_copiesSound = false;   // the sound track passed through as it is
    bool m_endsWithTitle = false; // a range of chapters to the title's end
    bool m_writesSound = false;   // the film gets its sound from this pass
    bool m_completing = false;    // the end of the pass has begun
    QString m_remark;             // what the finished film missed of its plan
    bool m_needCreateRecap = false;
    bool m_needCreateRecap2 = false;
    bool m_onlyOrSecond = true;
    bool m_afficherFPS = false;
    std::unique_ptr<StepOutput> m_output;     // the AVI this pass writes
    std::unique_ptr<StepOutput> m_subtitles;  // the VobSub pair beside a film that a mux makes
    std::unique_ptr<SoundAhead> m_soundAhead; // the second pass's sound, made beside the picture
    bool m_soundAheadSaid = false;            // its commands are in the task's
};
