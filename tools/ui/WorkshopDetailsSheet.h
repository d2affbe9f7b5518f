#pragma once

#include "tools/Workshop.h"

#include <QDialog>

// What the workshop's file holds: its picture, then each sound track chosen from a list.
class WorkshopDetailsSheet : public QDialog
{
    Q_OBJECT
public:
    WorkshopDetailsSheet(const ::Workshop::File& file, QWidget* parent);
};
