#include "highlevel/mainwindow/statusbar/mainwindow_statusbar.h"

// STAND-IN, see the header.
MainWindowStatusBar::MainWindowStatusBar(QWidget* parent)
    : QStatusBar(parent), name_(this), status_(this), samplingRate_(this), captureTime_(this), trigger_(this)
{
    addWidget(&name_, 0);
    addWidget(&status_, 0);
    addWidget(&samplingRate_, 1);
    addWidget(&captureTime_, 1);
    addWidget(&trigger_, 1);
}
