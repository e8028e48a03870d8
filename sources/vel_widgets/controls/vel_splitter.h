#pragma once

#include <QSplitter>
#include <QSplitterHandle>

namespace Vel_widgets {

// A splitter handle with a grip of two rows of five dots, lit under the mouse.
class Vel_splitterhandle : public QSplitterHandle
{
    Q_OBJECT

public:
    Vel_splitterhandle(Qt::Orientation orientation, QSplitter* parent);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

// The main window's splitter, with the kit's handles.
class Vel_splitter : public QSplitter
{
    Q_OBJECT

public:
    Vel_splitter(Qt::Orientation orientation, QWidget* parent);

protected:
    QSplitterHandle* createHandle() override;
};

} // namespace Vel_widgets
