// The page's buttons that the main window connects to its other panels.

#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "vel_widgets/controls/vel_doublestatebutton.h"
#include "vel_widgets/controls/vel_toolbutton.h"

// Hands the page's buttons to outside code as plain QAbstractButton pointers, so a caller can
// connect to their signals without knowing the control classes. Each getter returns its member as
// it stands and neither checks nor creates anything. The conversion to the base class needs the
// complete control types, which is why their headers are included here.
QAbstractButton* DockPageTools::newButton() const
{
    return wsNew_;
}

QAbstractButton* DockPageTools::openButton() const
{
    return wsOpen_;
}

QAbstractButton* DockPageTools::saveButton() const
{
    return wsSave_;
}

QAbstractButton* DockPageTools::saveAsButton() const
{
    return wsSaveAs_;
}

QAbstractButton* DockPageTools::duplicateButton() const
{
    return wsDuplicate_;
}

QAbstractButton* DockPageTools::exportButton() const
{
    return wsExport_;
}

QAbstractButton* DockPageTools::addBusButton() const
{
    return annAddBus_;
}

QAbstractButton* DockPageTools::addMarkerButton() const
{
    return annAddMarker_;
}

QAbstractButton* DockPageTools::standardMeasureButton() const
{
    return annStandardMeasure_;
}

QAbstractButton* DockPageTools::customMeasureButton() const
{
    return annCustomMeasure_;
}

QAbstractButton* DockPageTools::annotationsShowHideButton() const
{
    return annShowHide_;
}

QAbstractButton* DockPageTools::deleteAnnotationsButton() const
{
    return annDeleteAll_;
}
