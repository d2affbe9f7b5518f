/*
 * Lets the user set crop margins over a still picture of the film. The ReencodeCrop object holds
 * the margins: takeMargins sends it the four fields, and showMargins writes back what it kept and
 * redraws the lines. browse and detect call into it while events keep running, so setBusy, driven
 * by busyChanged, locks the controls meanwhile and both check that the window still exists before
 * touching it again. Accepting keeps the margins in the crop object, while rejecting resets them.
 */
#include "tools/ui/ReencodeCropWindow.h"

#include "analysis/ui/CropOverlay.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TextHelpers.h"
#include "tools/ReencodeCrop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

} // namespace

ReencodeCropWindow::ReencodeCropWindow(ReencodeCrop& crop, QWidget* parent)
    : QDialog(parent), m_crop(crop)
{
    setObjectName(QStringLiteral("cropWindow"));
    setWindowTitle(t("ToolsWindow136").arg(crop.file().name));
    setWindowModality(Qt::WindowModal);

    const QSize source = crop.file().picture;
    const QSize shown = ReencodeCrop::shownSize(source);
    m_overlay = new CropOverlay(this);
    m_overlay->setObjectName(QStringLiteral("cropView"));
    m_overlay->setFixedSize(shown);
    // The scale from film pixels to shown pixels: a film 1280 wide shown at 640 gives 0.5. An
    // empty size gives 1.0, which avoids a division by zero.
    m_overlay->follow(NotificationNames::rectHasChanged2,
                      source.isEmpty() ? 1.0 : qreal(shown.width()) / source.width());

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("cropSlide"));
    // A negative length counts as 0; the slider is then disabled, as there is nowhere to go.
    m_slider->setRange(0, int(qMax<qint64>(0, crop.file().seconds)));
    m_slider->setEnabled(crop.file().seconds > 0);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("cropTime"));
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(new QLabel(t("CropSheet11"), this));
    sliderRow->addWidget(m_slider, 1);
    sliderRow->addWidget(m_time);

    auto* margins = new QFormLayout;
    // Makes one margin field. The names given here are the ones field() looks up later, so the two
    // must stay the same.
    const auto spin = [this, margins, source](const char* name, const char* label, int side) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        // A single margin leaves at least two pixels: a side of 720 allows up to 718. The outer
        // qMax keeps the range valid when the film's size is not known.
        box->setRange(0, qMax(0, side - 2));
        box->setSingleStep(2);
        margins->addRow(t(label), box);
        connect(box, &QSpinBox::editingFinished, this, &ReencodeCropWindow::takeMargins);
    };
    spin("cropLeft", "MainWindow24", source.width());
    spin("cropRight", "MainWindow25", source.width());
    spin("cropTop", "MainWindow26", source.height());
    spin("cropBottom", "MainWindow27", source.height());
    auto* colour = new QComboBox(this);
    colour->setObjectName(QStringLiteral("couleurLineCrop"));
    for (const char* key : {"CropSheet2", "CropSheet3", "CropSheet4", "CropSheet5", "CropSheet6"})
        colour->addItem(t(key));
    // A stored index outside the five colours is brought to the nearest one: 9 becomes 4.
    colour->setCurrentIndex(qBound(0, Settings::integer(SettingsKeys::couleurLineCrop), 4));
    margins->addRow(t("CropSheet1"), colour);
    auto* weight = new QComboBox(this);
    weight->setObjectName(QStringLiteral("weightLineCrop"));
    weight->addItems({QStringLiteral("1.0"), QStringLiteral("1.5"), QStringLiteral("2.0")});
    // A missing setting has to be told apart from a stored 0, which means "1.0"; when missing, the
    // second entry, "1.5", is chosen.
    weight->setCurrentIndex(Settings::exists(SettingsKeys::weightLineCrop)
                                ? qBound(0, Settings::integer(SettingsKeys::weightLineCrop), 2)
                                : 1);
    margins->addRow(t("CropSheet7"), weight);
    m_adapt = new QCheckBox(t("ToolsWindow137"), this);
    m_adapt->setObjectName(QStringLiteral("adaptDim"));

    m_detect = new QPushButton(t("CropSheet8"), this);
    m_detect->setObjectName(QStringLiteral("autocropBtn"));
    m_stop = new QPushButton(t("CropSheet9"), this);
    m_stop->setObjectName(QStringLiteral("stopCrop"));
    m_play = new QPushButton(t("ToolsWindow135"), this);
    m_play->setObjectName(QStringLiteral("playNow"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status1Action"));
    m_status->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress1Action"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);

    auto* controls = new QVBoxLayout;
    controls->setObjectName(QStringLiteral("cropSet"));
    controls->addLayout(margins);
    controls->addWidget(m_adapt);
    controls->addWidget(m_detect);
    controls->addWidget(m_stop);
    controls->addWidget(m_play);
    controls->addWidget(m_status);
    controls->addWidget(m_progress);
    controls->addStretch(1);
    auto* picture = new QVBoxLayout;
    picture->addWidget(m_overlay);
    picture->addLayout(sliderRow);
    picture->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addLayout(picture);
    body->addLayout(controls);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_apply = buttons->addButton(t("ToolsWindow138"), QDialogButtonBox::AcceptRole);
    m_apply->setObjectName(QStringLiteral("applyCropSettings"));
    m_apply->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);

    // The index is saved before the overlay is asked to repaint, so the new colour is in the
    // settings by then.
    connect(colour, &QComboBox::activated, this, [this](int index) {
        Settings::setInteger(SettingsKeys::couleurLineCrop, index);
        m_overlay->update();
    });
    connect(weight, &QComboBox::activated, this, [this](int index) {
        Settings::setInteger(SettingsKeys::weightLineCrop, index);
        m_overlay->update();
    });
    // The time label follows every step, even during a drag, since it costs no picture.
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int second) { m_time->setText(TextHelpers::secondsToTimeText(second)); });
    // A picture for every place the slider stops at: dragged, clicked or moved by the keys.
    connect(m_slider, &QSlider::sliderReleased, this, [this] { browse(m_slider->value()); });
    connect(m_slider, &QSlider::valueChanged, this, [this](int second) {
        // During a drag the picture waits for sliderReleased; clicks in the groove and keys do not
        // hold the slider down, so they browse from here.
        if (!m_slider->isSliderDown())
            browse(second);
    });
    connect(m_detect, &QPushButton::clicked, this, &ReencodeCropWindow::detect);
    connect(m_stop, &QPushButton::clicked, &m_crop, &ReencodeCrop::stop);
    connect(m_play, &QPushButton::clicked, this, &ReencodeCropWindow::previewRequested);
    connect(&m_crop, &ReencodeCrop::busyChanged, this, &ReencodeCropWindow::setBusy);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Takes the fields once more, so that a value still being typed counts before the window
        // closes.
        takeMargins();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Cancel, Escape or the window's close: the margins go back to none.
    connect(this, &QDialog::rejected, this, [this] {
        m_crop.stop();
        m_crop.reset();
        m_crop.showLines();
    });

    m_time->setText(TextHelpers::secondsToTimeText(0));
    // Comes after the whole layout is built, because setBusy touches the margin fields, the
    // buttons and the progress bar.
    setBusy(false);
    showMargins();
}

ReencodeCropWindow::~ReencodeCropWindow() = default;

bool ReencodeCropWindow::adaptSize() const
{
    return m_adapt->isChecked();
}

// Gives null for a name that no field carries, and callers use the result unchecked, so only the
// four names made in the constructor will do.
QSpinBox* ReencodeCropWindow::field(const char* name) const
{
    return findChild<QSpinBox*>(QString::fromLatin1(name));
}

void ReencodeCropWindow::showMargins()
{
    const ReencodeCrop::Margins& m = m_crop.margins();
    const std::pair<const char*, int> values[] = {
        {"cropLeft", m.left}, {"cropRight", m.right}, {"cropTop", m.top}, {"cropBottom", m.bottom}};
    for (const auto& [name, value] : values) {
        QSpinBox* box = field(name);
        // Filling the fields from the crop object is not an edit, so it sends no signals.
        const QSignalBlocker block(box);
        box->setValue(value);
    }
    m_crop.showLines();
}

void ReencodeCropWindow::takeMargins()
{
    // Odd margins are raised to even ones; margins that leave no picture are refused as they
    // are typed: the fields go back.
    m_crop.setMargins({field("cropLeft")->value(), field("cropRight")->value(),
                       field("cropTop")->value(), field("cropBottom")->value()});
    // Reads the margins back whether they were taken or refused, so the fields and the lines agree
    // with the crop object.
    showMargins();
}

void ReencodeCropWindow::detect()
{
    // The player runs in an event loop of its own: the window may be closed meanwhile.
    const QPointer<ReencodeCropWindow> alive(this);
    // Starts at the slider's place. Only whether something was found matters here; showMargins
    // then reads the margins from the crop object itself.
    const bool found = m_crop.detect(m_slider->value()).has_value();
    if (alive && found)
        showMargins(); // stopped: the margins stay
}

// Moves the slider to a second and shows the film's picture there.
void ReencodeCropWindow::browse(int second)
{
    {
        // valueChanged would call browse again from inside itself. Blocking it silences the time
        // label too, so the label is set by hand.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(second); // the slider tells where the picture is
        m_time->setText(TextHelpers::secondsToTimeText(m_slider->value()));
    }
    const QPointer<ReencodeCropWindow> alive(this);
    // Uses the slider's value rather than second, because the slider has brought it within the
    // film's length.
    const QString still = m_crop.stillAt(m_slider->value());
    if (!alive)
        return;
    // No picture there (or stopped): the picture stays empty, as a film without one would be.
    m_overlay->setPicture(still.isEmpty() ? QPixmap() : QPixmap(still));
}

// Called with true while the crop object works and with false when it is done; Stop is the one
// button enabled in the opposite sense to the others here.
void ReencodeCropWindow::setBusy(bool busy)
{
    m_status->setText(busy ? t("ToolsWindow139") : QString());
    m_progress->setVisible(busy);
    // A film without a known length keeps its slider disabled even when nothing is running.
    m_slider->setEnabled(!busy && m_crop.file().seconds > 0);
    m_detect->setEnabled(!busy);
    m_play->setEnabled(!busy);
    m_stop->setEnabled(busy);
    for (const char* name : {"cropLeft", "cropRight", "cropTop", "cropBottom"})
        field(name)->setEnabled(!busy);
    // A picture or a detection is on its way: Cancel stops it, Apply waits for it.
    m_apply->setEnabled(!busy);
}
