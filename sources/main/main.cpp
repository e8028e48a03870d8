/*
 * Opens an empty 1280 by 800 main window and returns the event loop's exit code when it ends.
 */
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velomar"));
    QApplication::setApplicationName(QStringLiteral("Zelvaro"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zelvaro"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
