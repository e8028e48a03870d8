/*
 * Shows one of several pages below a combo box and keeps the group no taller than that page needs.
 * Combo entry and stack page share one index, because addContener() fills both together and
 * nothing here removes or reorders either. A change of the combo's index, by the user or through
 * setIndex(), leads to onCurrentIndexChanged(), which switches the page, caps the stack's height
 * and passes the index on.
 */
#include "vel_widgets/forms/vel_selectcontener.h"

#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/forms/vel_contener.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Vel_widgets {

namespace {
constexpr int header_height = 35;
constexpr int page_indent = 30;
constexpr int bracket_x = 17;
} // namespace

Vel_selectcontener::Vel_selectcontener(QWidget* parent, const QString& name, const QString& caption)
    : QWidget(parent), name(name), mainLayout(new QVBoxLayout(this)), header(new QWidget(this)),
      headerLayout(new QHBoxLayout(header)), label(new QLabel(caption, header)),
      selector(new Vel_combobox(header)), pageLayout(new QHBoxLayout()), pages(new QStackedWidget(this))
{
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    header->setFixedHeight(header_height);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(10);
    label->setFont(kitFont());
    headerLayout->addWidget(label, 0);
    headerLayout->addWidget(selector, 1);
    mainLayout->addWidget(header);
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(page_indent, 0, 0, 0);
    pageLayout->addWidget(pages);
    mainLayout->addLayout(pageLayout, 1);
    connect(selector, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Vel_selectcontener::onCurrentIndexChanged);
}

void Vel_selectcontener::addContener(Vel_contener* page, const QString& caption, bool select)
{
    // Read before the entry goes in, because adding to an empty box moves its index from -1 to 0.
    const int previous = selector->currentIndex();
    // The page goes in first: the first entry selects itself as it is added.
    pages->addWidget(page);
    selector->addItem(caption);
    adjustSize();
    // Without select the earlier choice stays: a third page added while entry 1 is shown leaves 1
    // current. For the first page, previous is -1 and entry 0 is taken.
    if (select)
        selector->setCurrentIndex(selector->count() - 1);
    else
        selector->setCurrentIndex(previous == -1 ? 0 : previous);
}

int Vel_selectcontener::getIndex() const
{
    return selector->currentIndex();
}

void Vel_selectcontener::setIndex(int index)
{
    selector->setCurrentIndex(index);
}

int Vel_selectcontener::currentPageHintHeight() const
{
    const QWidget* page = pages->currentWidget();
    return page ? page->sizeHint().height() : 0;
}

// Also called from paintEvent() to refit a page whose size hint has moved, so a listener can hear
// the same index more than once.
void Vel_selectcontener::onCurrentIndexChanged(int index)
{
    qDebug() << Q_FUNC_INFO;
    pages->setCurrentIndex(index);
    // The group shrinks to the page shown, not to the tallest page.
    pages->setMaximumHeight(currentPageHintHeight());
    emit currentIndexChanged(index);
    update();
}

void Vel_selectcontener::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    // A page that grew or shrank since it was shown is fitted again.
    if (pages->currentWidget() && pages->maximumHeight() != currentPageHintHeight())
        onCurrentIndexChanged(selector->currentIndex());

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Vel_color::getColor(Vel_color::Role::Disabled));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // With h = 200 and p = 120 the upright runs from y = 80 to 190.5, and the foot from x = 17.5
    // to 23.5, left of the page indent at 30.
    const int h = height();
    const int p = pages->height();
    // Half-pixel offsets keep the 1-pixel bracket sharp.
    painter.drawLine(QPointF(bracket_x + 0.5, h - p), QPointF(bracket_x + 0.5, h - 10 + 0.5));
    painter.drawLine(QPointF(bracket_x + 0.5, h - 10 + 0.5), QPointF(23 + 0.5, h - 10 + 0.5));
}

} // namespace Vel_widgets
