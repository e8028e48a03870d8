#pragma once

#include <QIcon>
#include <QWidget>

#include <memory>
#include <vector>

class QHBoxLayout;
class QTabWidget;

namespace Vel_widgets {

class Vel_tabbar_buttonplus;
class Vel_tabbar_buttonsettting;

// The strip of workspace tabs across the top of the main window, at most 12
// tabs, a "+" after the last tab and a settings button at the right edge.
// It never opens or closes anything itself: it reports presses and the
// owner decides.
class Vel_tabbar : public QWidget
{
    Q_OBJECT

public:
    explicit Vel_tabbar(QWidget* parent);
    // Pages the owner still holds leave the bar's widget tree first.
    ~Vel_tabbar() override;

    // A tab with an empty page of its own; nothing at all at 12 tabs.
    void addTab(const QString& label);
    void addTab(std::shared_ptr<QWidget> page, const QString& label);
    void addTab(std::shared_ptr<QWidget> page, const QIcon& icon, const QString& label);
    // Tabs and their close buttons only; the plus and settings buttons stay usable.
    void setTabsEnabled(bool enabled);
    void updateColors();

    int tabCount() const { return tabs; }
    QTabWidget* tabWidget() const { return tabsWidget; }
    Vel_tabbar_buttonsettting* settingsButton() const { return settings; }
    Vel_tabbar_buttonplus* plusButton() const { return plus; }

    static constexpr int max_tabs = 12;
    static constexpr int left_margin = 50;
    static constexpr int bar_height = 32;

signals:
    void addTabPressed();
    void currentChanged(int index);
    void tabMoved(int from, int to);
    void tabCloseRequested(int index);

public slots:
    // Removes the tab and releases its page; an index without a tab is ignored.
    void closeTab(int index);
    // Asks the owner to close the page's tab: emits tabCloseRequested with
    // the tab's index now (it follows moves).
    void closeTab(QWidget& page);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void addPage(std::shared_ptr<QWidget> page, const QIcon* icon, const QString& label);
    void placePlusButton();
    QString tabStyle() const;

    int tabs = 0;
    QHBoxLayout* mainLayout;
    QTabWidget* tabsWidget;
    QWidget* settingsContainer;
    QHBoxLayout* containerLayout;
    Vel_tabbar_buttonsettting* settings;
    Vel_tabbar_buttonplus* plus;
    std::vector<std::shared_ptr<QWidget>> pages;
};

} // namespace Vel_widgets
