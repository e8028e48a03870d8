/*
 * Uses a QTabWidget for its tabs alone: the style gives the page area no size, and the pages
 * mainly identify their tabs. Closing takes two steps: a tab's close button only leads to
 * tabCloseRequested, and the tab goes when closeTab(int) is called. The tabs counter rises and
 * falls with the pages vector and is held against max_tabs before a page is added. The plus button
 * is in no layout, so whatever changes the tabs' widths has to be followed by placePlusButton.
 */
#include "vel_widgets/tabs/vel_tabbar.h"

#include "vel_widgets/tabs/vel_tabbar_buttons.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace Vel_widgets {

namespace {
// %1 text, %2 minimum and %3 maximum tab width, %4 background, %5 font size,
// %6 disabled, %7 accent, %8 text on accent. The family comes from the
// widget's font.
const char* const tab_style =
    "QTabWidget::tab-bar {   left: 0px;   margin: 0px;   alignment: left;}"
    "QTabWidget::pane {   height: 0px;   width: 0px;   margin: 0px;   border: 0px solid %1;}"
    "QTabBar::tab {   position: margin;   border: 1px solid %1;   min-width: %2px;   max-width: %3px;"
    "   min-height: 30px;   max-height: 30px;   background-color: %4;   border-top-left-radius: 4px;"
    "   border-top-right-radius: 4px;   font-size: %5px;   padding-top: -2px;   margin-right: -1px;}"
    "QTabBar::close-button {   subcontrol-origin: padding;   subcontrol-position: right;}"
    "QTabBar::close-button:selected {   image: url(:/ressources/close);}"
    "QTabBar::close-button:selected:hover {   image: url(:/ressources/close-hover);}"
    "QTabBar::close-button:!selected {   image: none;}"
    "QTabBar::close-button:!selected:hover {   image: url(:/ressources/close);}"
    "QTabBar::tab:!selected:!hover {   margin-top: 2px;   color: %6;}"
    "QTabBar::tab:selected, QTabBar::tab:hover {   color: %1;}"
    "QTabBar::tab:selected {   border-bottom-color: %4;}"
    "QTabBar::tab:only-one {   margin-top: 2px;   margin-right: 0px;}"
    "QTabBar::tab:last {   margin-right: 0px;}"
    "QTabBar::scroller {   width: 0;}"
    "QToolTip{background-color: %7;color: %8;border: 1px solid %6;}";
} // namespace

Vel_tabbar::Vel_tabbar(QWidget* parent)
    : QWidget(parent), mainLayout(new QHBoxLayout()), tabsWidget(new QTabWidget(this)),
      settingsContainer(new QWidget(this)), containerLayout(new QHBoxLayout()),
      settings(new Vel_tabbar_buttonsettting(this)), plus(new Vel_tabbar_buttonplus(this))
{
    plus->setLogName(QStringLiteral("Mainwindow/WorkspaceTabbar/AddWorkspace"));
    connect(plus, &QPushButton::pressed, this, &Vel_tabbar::addTabPressed);

    containerLayout->addWidget(settings);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    settingsContainer->setLayout(containerLayout);
    settingsContainer->setContentsMargins(0, 4, 4, 0);

    // Gives each new tab a built-in close button, which addPage swaps for the bar's own.
    tabsWidget->setTabsClosable(true);
    tabsWidget->setMovable(true);
    tabsWidget->setTabPosition(QTabWidget::North);
    tabsWidget->setTabShape(QTabWidget::Rounded);
    tabsWidget->setFont(kitFont());
    tabsWidget->setUsesScrollButtons(false);
    tabsWidget->setDocumentMode(false);
    tabsWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    tabsWidget->setElideMode(Qt::ElideRight);
    tabsWidget->setContentsMargins(0, 0, 0, 0);
    tabsWidget->setStyleSheet(tabStyle());

    mainLayout->addSpacing(left_margin);
    mainLayout->addWidget(tabsWidget, 0, Qt::AlignBottom);
    // Keeps free the room that the plus button, placed by hand, takes up after the last tab.
    mainLayout->addSpacing(plus->width());
    mainLayout->addStretch(1);
    mainLayout->addWidget(settingsContainer, 0, Qt::AlignTop);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(mainLayout);
    setContentsMargins(0, 0, 0, 0);
    setFixedHeight(bar_height);

    connect(tabsWidget, &QTabWidget::currentChanged, this, &Vel_tabbar::currentChanged);
    connect(tabsWidget->tabBar(), &QTabBar::tabMoved, this, &Vel_tabbar::tabMoved);
    connect(tabsWidget, &QTabWidget::tabCloseRequested, this, &Vel_tabbar::tabCloseRequested);
}

Vel_tabbar::~Vel_tabbar()
{
    // A page the owner still holds must not be deleted twice.
    for (const auto& page : pages)
        page->setParent(nullptr);
    // Pages without another owner are deleted here, already detached from the tab widget.
    pages.clear();
}

QString Vel_tabbar::tabStyle() const
{
    // The arguments follow the order of %1 to %8. The multi-argument arg() replaces them in one
    // pass, so an inserted value is not searched for markers again.
    return QString::fromLatin1(tab_style).arg(
        Vel_color::getColor(Vel_color::Role::Text).name(), QStringLiteral("50"), QStringLiteral("150"),
        Vel_color::getColor(Vel_color::Role::Background).name(), QString::number(kit_font_pixel_size),
        Vel_color::getColor(Vel_color::Role::Disabled).name(),
        Vel_color::getColor(Vel_color::Role::Accent).name(),
        Vel_color::getColor(Vel_color::Role::TextOnAccent).name());
}

void Vel_tabbar::addTab(const QString& label)
{
    // A full bar ignores the call without any signal.
    if (tabs >= max_tabs)
        return;
    // The parent given here is temporary: adding the tab moves the page into the tab widget.
    addPage(std::make_shared<QWidget>(this), nullptr, label);
}

void Vel_tabbar::addTab(std::shared_ptr<QWidget> page, const QString& label)
{
    if (tabs >= max_tabs || !page)
        return;
    addPage(std::move(page), nullptr, label);
}

void Vel_tabbar::addTab(std::shared_ptr<QWidget> page, const QIcon& icon, const QString& label)
{
    if (tabs >= max_tabs || !page)
        return;
    addPage(std::move(page), &icon, label);
}

// Expects a page that is not null and a count below max_tabs, both checked by the callers.
void Vel_tabbar::addPage(std::shared_ptr<QWidget> page, const QIcon* icon, const QString& label)
{
    // Count and page are stored before the tab is added, because the first tab makes QTabWidget
    // emit currentChanged and its receivers then find the bar up to date.
    ++tabs;
    QWidget* widget = page.get();
    pages.push_back(std::move(page));
    const int index = icon ? tabsWidget->addTab(widget, *icon, label) : tabsWidget->addTab(widget, label);
    // The button remembers the page, not the index: tabs can be dragged, and an index would go
    // stale.
    auto* close = new Vel_tabbarbuttonclosetab(widget, this);
    QTabBar* bar = tabsWidget->tabBar();
    // The tab bar's own close button is replaced, not kept hidden.
    QWidget* previous = bar->tabButton(index, QTabBar::RightSide);
    bar->setTabButton(index, QTabBar::RightSide, close);
    delete previous;
    connect(close, &Vel_tabbarbuttonclosetab::pressed, this, qOverload<QWidget&>(&Vel_tabbar::closeTab));
    adjustSize();
    placePlusButton();
}

void Vel_tabbar::closeTab(int index)
{
    QWidget* page = tabsWidget->widget(index);
    if (!page)
        return; // no such tab: the count stays right
    // Takes away only the tab; the page itself is not deleted by this.
    tabsWidget->removeTab(index);
    --tabs;
    // Searched by pointer because pages keeps the order of adding while tabs can be moved. With A,
    // B, C added and C dragged to the front, closeTab(0) has to drop the third entry.
    const auto held =
        std::find_if(pages.begin(), pages.end(), [page](const auto& p) { return p.get() == page; });
    if (held != pages.end()) {
        // Detached first, so that a page its owner still holds does not stay in the tab widget's
        // tree. The erase then deletes it if no one else holds it.
        page->setParent(nullptr);
        pages.erase(held);
    }
    adjustSize();
    placePlusButton();
}

void Vel_tabbar::closeTab(QWidget& page)
{
    // Only asks for the close; the index is looked up now, so it is right even after tabs were
    // moved.
    emit tabCloseRequested(tabsWidget->indexOf(&page));
}

void Vel_tabbar::setTabsEnabled(bool enabled)
{
    tabsWidget->setEnabled(enabled);
}

void Vel_tabbar::updateColors()
{
    settings->updateColors();
    plus->updateColors();
    tabsWidget->setStyleSheet(tabStyle());
    QTabBar* bar = tabsWidget->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        // The cast skips a tab whose right side holds no button of this type.
        if (auto* close = qobject_cast<Vel_tabbarbuttonclosetab*>(bar->tabButton(i, QTabBar::RightSide)))
            close->updateColors();
    }
    adjustSize();
    update();
}

void Vel_tabbar::placePlusButton()
{
    const QTabBar* bar = tabsWidget->tabBar();
    int tabs_width = 0;
    for (int i = 0; i < bar->count(); ++i)
        tabs_width += bar->tabRect(i).width();
    // Starts from the same left_margin that the layout puts before the tabs; tabs of 100 and 120
    // px place the button at left_margin + 220.
    plus->move(left_margin + tabs_width, (height() - plus->height()) / 2);
}

void Vel_tabbar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placePlusButton();
}

void Vel_tabbar::paintEvent(QPaintEvent* e)
{
    {
        // Lives in its own block so that it ends before the second painter opens: a widget takes
        // one active painter at a time.
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Vel_color::getColor(Vel_color::Role::Background));
        painter.drawRect(rect());
    }
    // A move to the position already held does nothing in Qt, so placing children during a paint
    // does not set off paint after paint.
    settingsContainer->move(width() - settingsContainer->width(), 0);
    // Tabs also change their widths without the bar changing its size (when
    // polished, on new texts): the plus button follows them here too.
    placePlusButton();
    QWidget::paintEvent(e);
    QPainter painter(this);
    painter.setPen(Vel_color::getColor(Vel_color::Role::Text));
    // The base line is drawn in two pieces that leave out the tabs. They draw their own bottom
    // border, the selected one in the background colour, so it looks open towards the page below.
    painter.drawLine(0, 31, left_margin, 31);
    painter.drawLine(tabsWidget->width() + 43, 31, width(), 31);
}

} // namespace Vel_widgets
