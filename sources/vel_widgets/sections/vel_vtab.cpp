/*
 * Folds a column of form rows under a header by switching the content between its natural height
 * and hidden at 0. The header's checked flag is the only record of the state: clicks and
 * setExpanded() change it, and its toggled signal leads to onCollapseOrExpand(), which fits the
 * content and reports the name. Rows added to an open section and resizes fit the content too, but
 * report nothing.
 */
#include "vel_widgets/sections/vel_vtab.h"

#include "vel_widgets/sections/vel_laid_out.h"
#include "vel_widgets/sections/vel_vtab_button.h"
#include "vel_widgets/theme/vel_color.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace Vel_widgets {

Vel_vtab::Vel_vtab(QWidget* parent, const QString& name, const QString& title)
    : QWidget(parent), mainLayout(new QVBoxLayout()), headerButton(new Vel_vtab_button(this, title)),
      contentRow(new QHBoxLayout()), content(new QWidget(this)), contentLayout(new QVBoxLayout()), name(name)
{
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(0);
    contentRow->setContentsMargins(30, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    content->setLayout(contentLayout);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    content->setFixedHeight(0);
    content->setStyleSheet(QStringLiteral("QWidget { background-color: %1; border: none; }")
                               .arg(Vel_color::getColor(Vel_color::Role::Background).name()));
    contentRow->addWidget(content);
    mainLayout->addWidget(headerButton, 0);
    mainLayout->addLayout(contentRow, 0);
    mainLayout->addStretch(1);
    setLayout(mainLayout);
    connect(headerButton, &QPushButton::toggled, this, &Vel_vtab::onButtonToggled);
}

void Vel_vtab::addWidget(QWidget* widget)
{
    contentLayout->addWidget(widget, 0);
    // A collapsed section needs no fitting now, since the next expansion measures the whole
    // column, new rows included.
    if (isExpanded()) {
        showLaidOutWidgets(contentLayout);
        fitContent(true);
        update();
    }
}

void Vel_vtab::addLayout(QLayout* layout)
{
    contentLayout->addLayout(layout, 0);
    if (isExpanded()) {
        showLaidOutWidgets(contentLayout);
        fitContent(true);
        update();
    }
}

bool Vel_vtab::isExpanded() const
{
    return headerButton->isChecked();
}

void Vel_vtab::setExpanded(bool b)
{
    if (b != headerButton->isChecked())
        headerButton->setChecked(b);
}

void Vel_vtab::onButtonToggled(bool b)
{
    onCollapseOrExpand(b);
}

void Vel_vtab::fitContent(bool expanded)
{
    if (expanded) {
        // Shown before it is measured, because hidden widgets do not count in the layout's size
        // hint.
        content->show();
        content->setFixedHeight(contentLayout->sizeHint().height());
    } else {
        content->hide();
        content->setFixedHeight(0);
    }
}

// As a public slot this does not change the state: a value that differs from the header's is
// ignored. Use setExpanded() to open or close the section.
void Vel_vtab::onCollapseOrExpand(bool b)
{
    if (headerButton->isChecked() != b)
        return;
    fitContent(b);
    emit collapsedOrExpanded(name);
    update();
}

bool Vel_vtab::event(QEvent* e)
{
    if (e->type() == QEvent::Resize) {
        fitContent(isExpanded());
        update();
    }
    return QWidget::event(e);
}

void Vel_vtab::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    if (!isExpanded())
        return;
    QPainter painter(this);
    painter.setPen(Vel_color::getColor(Vel_color::Role::Disabled));
    const int h = height();
    // At a height of 200 the upright runs from the header's lower edge to y = 190, and the foot
    // from x = 17 to 23, left of the content's indent at 30.
    painter.drawLine(17, headerButton->height(), 17, h - 10);
    painter.drawLine(17, h - 10, 23, h - 10);
}

} // namespace Vel_widgets
