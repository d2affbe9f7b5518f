/*
 * Edits the model's crop margins through a form, with a CropEditor to detect them and to fetch
 * frames of the film. Typed and detected margins both go to markCrop, after which showMargins
 * reads the settings back into the fields and the lines, so the form shows what the model kept.
 * While the editor is busy, setBusy locks the controls that would start another run, and done
 * holds a close back until the run has ended. A rejected dialog has the model undo the crop
 * through cancelCrop.
 */
#include "analysis/ui/CropSheet.h"

#include "analysis/EncodeRules.h"
#include "analysis/EncodeSettingsModel.h"
#include "foundation/Localizer.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/ui/FormText.h"
#include "ui_CropSheet.h"

#include <QPushButton>

CropSheet::CropSheet(EncodeSettingsModel& model, const QByteArray& still, QWidget* parent)
    : QDialog(parent), m_model(model), m_form(std::make_unique<Ui::CropSheet>())
{
    m_form->setupUi(this);
    translateForm(this);
    setWindowModality(Qt::WindowModal);
    const QSize display = CropEditor::displaySize(
        model.source().record.value(QStringLiteral("dimensions")).toString());
    m_form->lineCropView->setFixedSize(display.isEmpty() ? QSize(360, 240) : display);
    m_still.loadFromData(still);
    m_form->lineCropView->setPicture(m_still);
    if (Settings::exists(SettingsKeys::couleurLineCrop))
        m_form->couleurLineCrop->setCurrentIndex(Settings::integer(SettingsKeys::couleurLineCrop));
    m_form->weightLineCrop->setCurrentIndex(Settings::exists(SettingsKeys::weightLineCrop)
                                                ? Settings::integer(SettingsKeys::weightLineCrop)
                                                : 1);
    // m_closing is still empty here, so this call just puts the controls in their idle state.
    setBusy(false);
    showMargins();

    for (QSpinBox* field : {m_form->leftFieldInCrop, m_form->rightFieldInCrop,
                            m_form->topFieldInCrop, m_form->bottomFieldInCrop})
        connect(field, &QSpinBox::editingFinished, this, &CropSheet::takeMargins);
    // activated comes from the user's choice alone, so setting the index above writes no setting.
    // The new value is stored before update(), since the overlay reads it from Settings when it
    // paints.
    connect(m_form->couleurLineCrop, &QComboBox::activated, this, [this](int index) {
        Settings::setInteger(SettingsKeys::couleurLineCrop, index);
        m_form->lineCropView->update();
    });
    connect(m_form->weightLineCrop, &QComboBox::activated, this, [this](int index) {
        Settings::setInteger(SettingsKeys::weightLineCrop, index);
        m_form->lineCropView->update();
    });
    connect(m_form->autoCrop, &QPushButton::clicked, this, &CropSheet::detect);
    connect(m_form->stopCrop, &QPushButton::clicked, this, [this] {
        if (m_editor.busy())
            m_editor.cancelActionInProgress();
        if (m_playing)
            emit stopPlayingRequested();
    });
    connect(m_form->playInCrop, &QPushButton::clicked, this,
            [this] { emit previewRequested(m_form->sliderForCrop->value()); });
    connect(m_form->sliderForCrop, &QSlider::sliderReleased, this,
            [this] { browse(m_form->sliderForCrop->value()); });
    // Connected before the forwarding below: Qt calls slots in the order of connection, so the
    // form is already locked or unlocked when a listener hears of the change.
    connect(&m_editor, &CropEditor::busyChanged, this, &CropSheet::setBusy);
    connect(&m_editor, &CropEditor::busyChanged, this, &CropSheet::busyChanged);
    // The margins are already in the settings, put there by takeMargins or detect, so OK passes
    // them back for a last check. A refusal leaves the sheet open.
    connect(m_form->buttons, &QDialogButtonBox::accepted, this, [this] {
        const EncodeSettings& s = m_model.settings();
        if (m_model.validCrop(s.left, s.right, s.top, s.bottom))
            accept();
    });
    connect(m_form->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Esc and the title bar's close button cancel as the Cancel button does.
    connect(this, &QDialog::rejected, &m_model, &EncodeSettingsModel::cancelCrop);
}

CropSheet::~CropSheet() = default;

void CropSheet::showMargins()
{
    const EncodeSettings& s = m_model.settings();
    const QSignalBlocker blockers[] = {
        QSignalBlocker(m_form->leftFieldInCrop), QSignalBlocker(m_form->rightFieldInCrop),
        QSignalBlocker(m_form->topFieldInCrop), QSignalBlocker(m_form->bottomFieldInCrop)};
    m_form->leftFieldInCrop->setValue(s.left);
    m_form->rightFieldInCrop->setValue(s.right);
    m_form->topFieldInCrop->setValue(s.top);
    m_form->bottomFieldInCrop->setValue(s.bottom);
    CropEditor::affLineCrop({s.left, s.right, s.top, s.bottom});
}

void CropSheet::takeMargins()
{
    // Margins that leave no picture are refused as they are typed: the fields go back.
    m_model.markCrop(m_form->leftFieldInCrop->value(), m_form->rightFieldInCrop->value(),
                     m_form->topFieldInCrop->value(), m_form->bottomFieldInCrop->value());
    showMargins();
}

void CropSheet::detect()
{
    const auto margins =
        m_editor.determineCrop(m_model.source().record, m_form->sliderForCrop->value());
    if (!margins)
        return; // stopped: the margins stay
    m_model.markCrop(margins->left, margins->right, margins->top, margins->bottom);
    showMargins();
}

void CropSheet::browse(int percent)
{
    const QString frame = m_editor.forwardInFilm(m_model.source().record, percent);
    if (frame.isEmpty()) {
        // Stopped, or no frame there: the stored picture again, the slider back at the start.
        m_form->lineCropView->setPicture(m_still);
        const QSignalBlocker block(m_form->sliderForCrop);
        m_form->sliderForCrop->setValue(0);
        return;
    }
    // frame is the name of a picture file, which QPixmap loads; m_still stays untouched as the
    // picture to fall back on.
    m_form->lineCropView->setPicture(QPixmap(frame));
}

void CropSheet::done(int result)
{
    if (m_editor.busy()) {
        // Kept before the cancel, so that an end of the run reported from within that call already
        // finds it. A second close replaces the first result: OK followed by Esc closes as
        // rejected.
        m_closing = result;
        m_editor.cancelActionInProgress();
        return;
    }
    QDialog::done(result);
}

void CropSheet::setBusy(bool busy)
{
    // The run that held a close has ended: the sheet closes once the detection or the still
    // that ran it has returned.
    if (!busy && m_closing) {
        // Queued, because setBusy runs inside the editor's own signal, with detect or browse still
        // on the stack. The result is copied into the call since m_closing is emptied right after,
        // and QDialog::done is called directly, past the busy check of this class.
        QMetaObject::invokeMethod(
            this, [this, result = *m_closing] { QDialog::done(result); }, Qt::QueuedConnection);
        m_closing.reset();
    }
    m_form->busyLabel->setText(busy ? tr_key(QStringLiteral("TevanorControl53")) : QString());
    m_form->spinner->setVisible(busy);
    m_form->sliderForCrop->setEnabled(!busy);
    m_form->autoCrop->setEnabled(!busy);
    m_form->playInCrop->setEnabled(!busy);
    // Stop serves the editor's run and the player alike, so either one keeps it enabled.
    // setPlaying applies the same rule from the player's side.
    m_form->stopCrop->setEnabled(busy || m_playing);
}

void CropSheet::setPlaying(bool playing)
{
    m_playing = playing;
    m_form->stopCrop->setEnabled(playing || m_editor.busy());
}
