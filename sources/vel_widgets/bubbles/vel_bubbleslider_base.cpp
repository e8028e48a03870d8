#include "vel_widgets/bubbles/vel_bubbleslider_base.h"

#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QWheelEvent>

namespace Vel_widgets {

namespace {
constexpr int bubble_width_px = 220;
constexpr int spacer_height_px = 5;
} // namespace

Vel_bubbleslider_base::Vel_bubbleslider_base(QWidget* anchor)
    : Vel_bubblebox(anchor, RightOfAnchor), content(new QWidget(this)), grid(new QGridLayout()),
      slider(new Vel_slider(Qt::Vertical, content))
{
    content->setStyleSheet(
        QStringLiteral("background-color: %1;").arg(Vel_color::getColor(Vel_color::Role::Background).name()));
    content->setLayout(grid);
    addWidget(content);
    connect(slider, &QSlider::valueChanged, this, &Vel_bubbleslider_base::onSliderChange);
    setFixedWidth(bubble_width_px);
}

Vel_bubbleslider_base::~Vel_bubbleslider_base() = default;

QLabel* Vel_bubbleslider_base::label(int listIndex) const
{
    if (listIndex < 0 || listIndex >= count())
        return nullptr;
    return labels[static_cast<size_t>(listIndex)].get();
}

void Vel_bubbleslider_base::setValues(const QStringList& texts)
{
    currentIndex = -1;
    // The labels are kept and relabelled: a scale that changes with the
    // device (a KT model's rates) creates and destroys nothing once the
    // longest scale has been shown. Labels beyond the scale are hidden, which
    // also takes them out of the layout.
    const QFont font = kitFont();
    const int n = texts.size();
    while (static_cast<int>(labels.size()) < n) {
        auto entry = std::make_unique<QLabel>(content);
        entry->setContentsMargins(10, 0, 0, 0);
        grid->addWidget(entry.get(), static_cast<int>(labels.size()), 1);
        labels.push_back(std::move(entry));
    }
    shown = n;
    int running_height = 0;
    for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
        QLabel* entry = labels[static_cast<size_t>(i)].get();
        if (i >= n) {
            entry->hide();
            continue;
        }
        entry->setText(texts[i]);
        entry->setFont(font);
        entry->setVisible(true);
        // The slider runs from the middle of the first label to the middle of the last.
        running_height += i == 0 ? entry->sizeHint().height() / 2 : entry->sizeHint().height();
    }
    if (n > 0)
        currentIndex = 0;
    slider->setFixedHeight(running_height);

    slider->setRange(0, n - 1);
    slider->setValue(0);
    slider->setPageStep(1);
    slider->setSingleStep(1);
    slider->setContentsMargins(0, 0, 0, 0);
    // The slider spans the shown labels; the spacer goes under the last one.
    grid->removeWidget(slider);
    grid->addWidget(slider, 0, 0, qMax(n, 1), 1, Qt::AlignVCenter);
    if (spacer)
        grid->removeItem(spacer);
    else
        spacer = new QSpacerItem(width(), spacer_height_px, QSizePolicy::Minimum, QSizePolicy::Minimum);
    grid->addItem(spacer, n, 0, 1, 2);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
}

QString Vel_bubbleslider_base::textAtPosition(int position) const
{
    const QLabel* entry = label(count() - 1 - position);
    return position >= 0 && entry ? entry->text() : QString();
}

QString Vel_bubbleslider_base::getCurrentText() const
{
    return textAtPosition(currentIndex);
}

int Vel_bubbleslider_base::getCurrentIndex() const
{
    return slider->value();
}

void Vel_bubbleslider_base::updateColors()
{
    content->setStyleSheet(
        QStringLiteral("background-color: %1;").arg(Vel_color::getColor(Vel_color::Role::Background).name()));
    slider->updateColors();
    update();
}

void Vel_bubbleslider_base::moveSliderTo(int position)
{
    slider->setValue(position);
}

void Vel_bubbleslider_base::onSliderChange(int val)
{
    qDebug() << Q_FUNC_INFO;
    currentIndex = val;
    update();
    onButtonOK();
}

void Vel_bubbleslider_base::onButtonOK()
{
    qDebug() << Q_FUNC_INFO;
    applyCurrent();
}

void Vel_bubbleslider_base::wheelEvent(QWheelEvent* e)
{
    // Over the labels the wheel moves the slider as over the slider itself:
    // only once the slider has the focus. While the bubble is open, turns
    // outside it come here too; they change nothing.
    e->accept();
    if (!slider->takesWheel() || !rect().contains(e->position().toPoint()))
        return;
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    slider->setValue(slider->value() + (delta > 0 ? 1 : -1));
}

void Vel_bubbleslider_base::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        for (int i = 0; i < count(); ++i) {
            if (labels[static_cast<size_t>(i)]->underMouse()) {
                // A click on the scale is a click on the slider: it takes the focus.
                slider->setFocus(Qt::MouseFocusReason);
                slider->setValue(count() - 1 - i);
            }
        }
    }
    Vel_bubblebox::mousePressEvent(e);
}

void Vel_bubbleslider_base::paintEvent(QPaintEvent* e)
{
    const QString highlight = Vel_color::getColor(Vel_color::Role::Accent).name();
    const QString normal = Vel_color::getColor(Vel_color::Role::Text).name();
    for (int i = 0; i < count(); ++i) {
        QLabel* entry = labels[static_cast<size_t>(i)].get();
        const bool lit = entry->underMouse() || count() - 1 - i == currentIndex;
        const QString style = QStringLiteral("color: %1;").arg(lit ? highlight : normal);
        // Restyling repaints the label and so this bubble: only on a change.
        if (entry->styleSheet() != style)
            entry->setStyleSheet(style);
    }
    Vel_bubblebox::paintEvent(e);
}

} // namespace Vel_widgets
