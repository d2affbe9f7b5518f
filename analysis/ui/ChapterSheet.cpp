/*
 * Builds the whole dialog from the model's source in the constructor, then keeps just the length
 * label live: a change in either combo runs updateRange, which works the length out from the
 * chapter starts. The choice reaches the model on OK, when valideChapter gets both chapters and
 * its answer decides whether the dialog closes. A double click on a table row emits a signal and
 * leaves the choice as it was. Combos and table count from 0 and chapters from 1, so each passage
 * from one to the other adds or takes 1.
 */
#include "analysis/ui/ChapterSheet.h"

#include "analysis/EncodeRules.h"
#include "analysis/EncodeSettingsModel.h"
#include "foundation/Localizer.h"
#include "foundation/TextHelpers.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

ChapterSheet::ChapterSheet(EncodeSettingsModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_begin(new QComboBox), m_end(new QComboBox),
      m_table(new QTableWidget), m_length(new QLabel)
{
    setObjectName(QStringLiteral("chapterSheet"));
    setWindowTitle(tr_key(QStringLiteral("MainWindow66")));
    setWindowModality(Qt::WindowModal);
    m_begin->setObjectName(QStringLiteral("beginChapter"));
    m_end->setObjectName(QStringLiteral("endChapter"));
    m_table->setObjectName(QStringLiteral("chapterTable"));
    m_length->setObjectName(QStringLiteral("dureeTotalChapters"));
    const SourceDescription& source = model.source();
    const int count = source.chapterCount;
    m_table->setColumnCount(2);
    m_table->setRowCount(count);
    m_table->setHorizontalHeaderLabels(
        {tr_key(QStringLiteral("MainWindow80")), tr_key(QStringLiteral("MainWindow81"))});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Row i of the table and entry i of both combos stand for chapter i + 1. value(i) gives an
    // empty text where chapterTimes is shorter than chapterCount, so the loop cannot read past the
    // list.
    for (int i = 0; i < count; ++i) {
        const QString number = QString::number(i + 1);
        m_begin->addItem(number);
        m_end->addItem(number);
        m_table->setItem(i, 0, new QTableWidgetItem(source.chapterTimes.value(i)));
        m_table->setItem(
            i, 1, new QTableWidgetItem(tr_key(QStringLiteral("TevanorControl52")).arg(number)));
    }
    const EncodeSettings& s = model.settings();
    const bool chapters = s.what == EncodeSettings::What::Chapters;
    // A stored range of chapters 2 to 4 selects entries 1 and 3; any other choice starts with the
    // full range. With no chapters, count - 1 is -1, which a QComboBox takes as no selection.
    m_begin->setCurrentIndex(chapters ? s.firstChapter - 1 : 0);
    m_end->setCurrentIndex(chapters ? s.lastChapter - 1 : count - 1);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(tr_key(QStringLiteral("MainWindow82")), m_begin);
    form->addRow(tr_key(QStringLiteral("MainWindow83")), m_end);
    form->addRow(tr_key(QStringLiteral("MainWindow68")), m_length);
    layout->addLayout(form);
    layout->addWidget(m_table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // Connected after the combos are filled and set, so that building them runs no updateRange;
    // the call that ends the constructor computes the first length.
    connect(m_begin, &QComboBox::currentIndexChanged, this, &ChapterSheet::updateRange);
    connect(m_end, &QComboBox::currentIndexChanged, this, &ChapterSheet::updateRange);
    connect(m_table, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { emit chapterPreviewRequested(row + 1); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // A range ending before it starts is refused: the sheet stays.
        if (m_model.valideChapter(m_begin->currentIndex() + 1, m_end->currentIndex() + 1))
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateRange();
}

QString ChapterSheet::rangeText() const
{
    return m_length->text();
}

void ChapterSheet::updateRange()
{
    const SourceDescription& source = m_model.source();
    const qint64 length =
        EncodeRules::chapterRangeLength(source.chapterTimes, m_begin->currentIndex() + 1,
                                        m_end->currentIndex() + 1, source.durationSeconds());
    // Equal entries are a range of one chapter and show its length. Chapters 3 to 2 give indexes 2
    // and 1, so the length just computed is dropped for dashes.
    m_length->setText(m_end->currentIndex() < m_begin->currentIndex()
                          ? QStringLiteral("--:--:--")
                          : TextHelpers::secondsToTimeText(length));
}
