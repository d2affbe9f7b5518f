#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QTableWidget;
class EncodeSettingsModel;

// The chapter sheet: the first and the last chapter to encode, the table of the chapters with
// their starts, and the length of the range chosen. A double click on a chapter asks for its
// preview.
class ChapterSheet : public QDialog
{
    Q_OBJECT
public:
    ChapterSheet(EncodeSettingsModel& model, QWidget* parent);
    QComboBox* beginChapter() const { return m_begin; }
    QComboBox* endChapter() const { return m_end; }
    QTableWidget* chapterTable() const { return m_table; }
    QString rangeText() const;

signals:
    void chapterPreviewRequested(int chapter); // from 1

private:
    void updateRange();

    EncodeSettingsModel& m_model;
    QComboBox* m_begin;
    QComboBox* m_end;
    QTableWidget* m_table;
    QLabel* m_length;
};
