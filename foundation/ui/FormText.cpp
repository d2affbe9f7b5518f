/*
 * Walks a form and its descendant widgets, swapping each text shaped like a localisation key for
 * its translation and writing any other text back unchanged.
 */
#include "foundation/ui/FormText.h"

#include "foundation/Localizer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>

namespace {

bool isKey(const QString& text)
{
    // At least two letters, then digits to the end: "MainWindow12" is a key, while "A4", "Page 2"
    // and an empty text are not.
    static const QRegularExpression key(QStringLiteral("^[A-Za-z][A-Za-z]+[0-9]+$"));
    return key.match(text).hasMatch();
}

QString localised(const QString& text)
{
    return isKey(text) ? tr_key(text) : text;
}

void translateOne(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(localised(label->text()));
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(localised(button->text()));
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(localised(group->title()));
    else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, localised(tabs->tabText(i)));
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, localised(combo->itemText(i)));
    }
    // Outside the chain above, so widgets of other types get their tool tips localised too.
    widget->setToolTip(localised(widget->toolTip()));
    if (widget->isWindow())
        widget->setWindowTitle(localised(widget->windowTitle()));
}

} // namespace

void translateForm(QWidget* form)
{
    // findChildren() searches recursively but leaves out the form itself.
    translateOne(form);
    for (QWidget* child : form->findChildren<QWidget*>())
        translateOne(child);
}
