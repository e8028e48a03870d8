/*
 * Backs the popup tests with a message handler that gathers information-level lines in one shared,
 * mutex-guarded list, and with helpers that lay out, show, grab and click widgets.
 */
#include "popup_fixture.h"

#include <QApplication>
#include <QMutex>
#include <QTest>

namespace popup_test {

namespace {

QMutex capture_mutex;
QStringList captured_lines;

void captureHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtInfoMsg) {
        QMutexLocker lock(&capture_mutex);
        captured_lines << text;
    }
}

} // namespace

LogCapture::LogCapture()
{
    {
        QMutexLocker lock(&capture_mutex);
        captured_lines.clear();
    }
    // The handler active until now is kept for the destructor to put back, so nested captures must
    // end in the reverse order of their start.
    previous_ = qInstallMessageHandler(captureHandler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&capture_mutex);
    return captured_lines;
}

QImage grabPopup(QWidget* popup)
{
    popup->adjustSize();
    popup->show();
    QApplication::processEvents();
    return popup->grab().toImage();
}

void click(QWidget* widget)
{
    // Laid out and shown, as a user sees it.
    if (!widget->window()->isVisible()) {
        widget->window()->show();
        QApplication::processEvents();
    }
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

} // namespace popup_test
