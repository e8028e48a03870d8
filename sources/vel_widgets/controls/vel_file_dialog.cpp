/*
 * Opens QFileDialog's static dialogs with a parent found by climbing from the given widget to the
 * outermost window.
 */
#include "vel_widgets/controls/vel_file_dialog.h"

#include <QWidget>

namespace Vel_widgets::file_dialog {

QWidget* owner(QWidget* from)
{
    QWidget* window = from != nullptr ? from->window() : nullptr;
    // window() stops at the nearest window, which may itself have a parent: from a bubble owned by
    // a dialog owned by the main window, the loop goes on to the main window.
    while (window != nullptr && window->parentWidget() != nullptr)
        window = window->parentWidget()->window();
    return window;
}

QString getSaveFileName(QWidget* from, const QString& caption, const QString& dir, const QString& filter,
                        QFileDialog::Options options)
{
    // The null argument is the selected-filter output, so callers do not learn which filter the
    // user chose.
    return QFileDialog::getSaveFileName(owner(from), caption, dir, filter, nullptr, options);
}

QString getOpenFileName(QWidget* from, const QString& caption, const QString& dir, const QString& filter,
                        QFileDialog::Options options)
{
    return QFileDialog::getOpenFileName(owner(from), caption, dir, filter, nullptr, options);
}

QString getExistingDirectory(QWidget* from, const QString& caption, const QString& dir,
                             QFileDialog::Options options)
{
    return QFileDialog::getExistingDirectory(owner(from), caption, dir, options);
}

} // namespace Vel_widgets::file_dialog
