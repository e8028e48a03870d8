#pragma once

#include "highlevel/mainwindow/splitterview/headerviewwidget.h"

// The cross at the right end of the log panel's header: a 20 x 20 flat
// button with the "times" icon of the library.
class Logview_CloseButton : public HeaderViewWidget_iconbutton
{
    Q_OBJECT

public:
    explicit Logview_CloseButton(QWidget* parent);

    // The click-log name; an empty name logs nothing.
    void setLogName(const QString& name) { setClickLogName(name); }
};
