// Screenshots of the view: the grab of a rectangle, the box that offers to
// save or copy it, the save dialog and the remembered folder.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "global/app_settings.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>

namespace {

QString screenshot_title()
{
    return QStringLiteral("%1%2").arg(QCoreApplication::applicationName() + QStringLiteral(": "),
                                      WorkspacePainter::tr("Screenshot"));
}

// JPEG for a ".jpg" or ".jpeg" name, PNG for any other.
const char* screenshot_format(const QString& file_name)
{
    const QString suffix = QFileInfo(file_name).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "JPG" : "PNG";
}

// Writes through a temporary file, so a failed write leaves no broken
// picture and never replaces a good file.
bool write_screenshot(const QPixmap& picture, const QString& file_name)
{
    QSaveFile file(file_name);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (!picture.save(&file, screenshot_format(file_name))) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

void WorkspacePainter::onScreenShot()
{
    if (_workspace) {
        screenshot(QPoint(0, 0), QPoint(width(), height()));
    }
}

void WorkspacePainter::onScreenShotSelect()
{
    // A marker or block following the pointer stays where it stands.
    keepFollowed();
    _geometry.mode = 7;
    refresh();
}

void WorkspacePainter::screenshot(const QPoint& a, const QPoint& b)
{
    // The larger corner's column and row are not part of the picture.
    const QRect area(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()),
                     std::abs(a.y() - b.y()));
    // Grabbed before the box opens, so the box is never in the picture.
    const QPixmap picture = grab(area);

    using Vel_widgets::Vel_button;
    using Vel_widgets::Vel_icon_id;
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Information, screenshot_title(),
                                    tr("Screenshot taken, choose action to continue:"));
    auto* save = new Vel_button(&box, Vel_icon_id::save, tr("Save as..."));
    auto* copy = new Vel_button(&box, Vel_icon_id::clipboard, tr("Copy to clipboard"));
    auto* cancel = new Vel_button(&box, Vel_icon_id::close, tr("Cancel"));
    box.addButton(save, QMessageBox::YesRole);
    box.addButton(copy, QMessageBox::ActionRole);
    box.addButton(cancel, QMessageBox::NoRole);
    box.exec();

    if (box.clickedButton() == copy) {
        QApplication::clipboard()->setPixmap(picture, QClipboard::Clipboard);
    } else if (box.clickedButton() == save) {
        saveScreenshot(picture);
    }
    if (_unlocked) {
        refresh();
    }
}

QString WorkspacePainter::screenshotFileName(const QString& start_path, const QString& filter)
{
    return QFileDialog::getSaveFileName(this, tr("Save as"), start_path, filter);
}

void WorkspacePainter::saveScreenshot(const QPixmap& picture)
{
    AppSettings* settings = AppSettings::global();
    QString folder = settings ? settings->getInitialDir(AppSettings::file_type::screenshot) : QString();
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    // Qt writes no GIF, so the dialog offers only the formats written.
    const QString file_name = screenshotFileName(folder + QStringLiteral("/untitled.png"),
                                                 QStringLiteral("PNG(*.png);; JPEG(*.jpg *.jpeg)"));
    if (file_name.isEmpty()) {
        return;
    }
    if (!write_screenshot(picture, file_name)) {
        Vel_widgets::Vel_messagebox box(
            Vel_widgets::Vel_messagebox::Error, screenshot_title(),
            tr("The screenshot could not be saved to \"%1\".").arg(QDir::toNativeSeparators(file_name)));
        box.addButton(new Vel_widgets::Vel_button(&box, Vel_widgets::Vel_icon_id::check, tr("Ok")),
                      QMessageBox::AcceptRole);
        box.exec();
        return;
    }
    if (settings) {
        settings->setInitialDir(AppSettings::file_type::screenshot, QFileInfo(file_name).absolutePath());
    }
}
