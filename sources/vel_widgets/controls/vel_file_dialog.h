#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

// File dialogs opened from the kit's styled windows (popups, bubbles,
// wizards). Their style sheets make every widget below them borderless on
// their own background, and a dialog that belongs to one of them inherits
// that: its fields and buttons lose their frames. These dialogs belong to
// the outermost window `from` lies in instead, so they keep the
// application's normal dialog style in either theme. Arguments and results
// are those of QFileDialog's functions of the same names.
namespace Vel_widgets::file_dialog {

// The outermost window `from` lies in (across its windows' parents); null
// without a widget.
QWidget* owner(QWidget* from);

QString getSaveFileName(QWidget* from, const QString& caption, const QString& dir, const QString& filter,
                        QFileDialog::Options options = QFileDialog::Options());
QString getOpenFileName(QWidget* from, const QString& caption, const QString& dir, const QString& filter,
                        QFileDialog::Options options = QFileDialog::Options());
QString getExistingDirectory(QWidget* from, const QString& caption, const QString& dir,
                             QFileDialog::Options options = QFileDialog::ShowDirsOnly);

} // namespace Vel_widgets::file_dialog
