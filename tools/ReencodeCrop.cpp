/*
 * Holds the crop margins chosen for one workshop file and carries them into an adapted size, a
 * re-encoding's choices and a preview. Margins typed or detected both pass through setMargins,
 * which evens and checks them before storing, so the methods that read them later do no checking
 * of their own. Stills and detection share one CropEditor, whose busy signal is passed on.
 */
#include "tools/ReencodeCrop.h"

#include "analysis/EncodeRules.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "tools/ReencodeRules.h"

ReencodeCrop::ReencodeCrop(const Workshop::File& file, QObject* parent)
    : QObject(parent), m_file(file)
{
    connect(&m_editor, &CropEditor::busyChanged, this, &ReencodeCrop::busyChanged);
}

ReencodeCrop::~ReencodeCrop() = default;

bool ReencodeCrop::cropped() const
{
    return !(m_margins == Margins{});
}

ReencodeCrop::Margins ReencodeCrop::evened(Margins m)
{
    return {EncodeRules::evenMargin(m.left), EncodeRules::evenMargin(m.right),
            EncodeRules::evenMargin(m.top), EncodeRules::evenMargin(m.bottom)};
}

bool ReencodeCrop::setMargins(const Margins& margins)
{
    const Margins even = evened(margins);
    // Judged after evening, since raising odd margins takes more of the picture than was asked
    // for.
    if (!EncodeRules::leavesAPicture(even.left, even.right, even.top, even.bottom, m_file.picture))
        return false;
    m_margins = even;
    return true;
}

void ReencodeCrop::reset()
{
    m_margins = {};
}

void ReencodeCrop::showLines() const
{
    CropEditor::affLineCrop(m_margins, true);
}

void ReencodeCrop::applyTo(TheToolsControl::Reencode& r) const
{
    r.cropLeft = m_margins.left;
    r.cropRight = m_margins.right;
    r.cropTop = m_margins.top;
    r.cropBottom = m_margins.bottom;
}

QSize ReencodeCrop::shownSize(const QSize& source)
{
    // An empty size has no proportions to keep, so a fixed one is returned.
    if (source.isEmpty())
        return {480, 360};
    // Never enlarged: 720 x 576 stays as it is, while 1920 x 1080 becomes 960 x 540.
    return source.width() <= 960 && source.height() <= 720
               ? source
               : source.scaled(960, 720, Qt::KeepAspectRatio);
}

QSize ReencodeCrop::adaptedSize(const QSize& target) const
{
    return {ReencodeRules::adaptedSide(target.width(), m_margins.left + m_margins.right,
                                       m_file.picture.width()),
            ReencodeRules::adaptedSide(target.height(), m_margins.top + m_margins.bottom,
                                       m_file.picture.height())};
}

qint64 ReencodeCrop::detectionSecond(qint64 duration, int slider)
{
    // At the start, the main window's place: past the titles and the black of an opening.
    if (slider < 1)
        return CropDetection::detectionSeconds(duration, 0);
    // Seconds count from 0, so a film of 100 seconds with the slider at 250 is read at 99.
    return duration <= 0 ? 0 : qBound(qint64(0), qint64(slider), duration - 1);
}

QVariantMap ReencodeCrop::sourceRecord() const
{
    return {{QStringLiteral("path"), m_file.path},
            {QStringLiteral("type"), QStringLiteral("file")},
            {QStringLiteral("dimensions"),
             QStringLiteral("%1x%2").arg(m_file.picture.width()).arg(m_file.picture.height())},
            {QStringLiteral("duree"), m_file.duree}};
}

QString ReencodeCrop::stillAt(int second)
{
    const qint64 last = m_file.seconds > 0 ? m_file.seconds - 1 : 0;
    return m_editor.frameAt(sourceRecord(), qBound(qint64(0), qint64(second), last));
}

std::optional<ReencodeCrop::Margins> ReencodeCrop::detect(int slider)
{
    const auto found =
        m_editor.determineCropAt(sourceRecord(), detectionSecond(m_file.seconds, slider));
    if (!found)
        return std::nullopt;
    // Cleared first because setMargins keeps the old margins when it refuses; borders that leave
    // no picture then give 0, not the earlier choice.
    m_margins = {};
    setMargins(*found);
    return m_margins;
}

void ReencodeCrop::stop()
{
    m_editor.cancelActionInProgress();
}

QString ReencodeCrop::playerBuild() const
{
    return m_file.fourcc.compare(QLatin1String("h264"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("dmplayer")
               : QStringLiteral("amplayer");
}

bool ReencodeCrop::preview(TheToolsControl::Reencode r) const
{
    // Works on this method's own copy; the caller's choices keep their margins.
    applyTo(r);
    const QStringList arguments = TheToolsControl::reencodePreviewArguments(m_file, r);
    if (arguments.isEmpty())
        return false;
    NotificationCenter::instance().post(
        NotificationNames::previewReenc,
        {{QStringLiteral("commande"), arguments}, {QStringLiteral("verMplayer"), playerBuild()}});
    return true;
}
