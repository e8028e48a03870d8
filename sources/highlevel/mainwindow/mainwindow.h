#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

class HandlerUpdateDecoders;
class QCloseEvent;
class WorkspacePainter;

// The application's main window. For now an empty frame with the slots that
// start-up and the single-instance hand-over call; its panels join it later.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Saves the settings.
    ~MainWindow() override;

    // Applies the current theme's colours to the window and its panels.
    void updateStyleSheet();

public slots:
    // The arguments of a second start; the second entry names a file to open.
    void anotherInstanceArguments(const QStringList& arguments);
    // Opens a workspace file.
    void onOpen(const QString& path);
    // The application update check; a start-up check passes true (silent).
    void onUpdateAppRequest(bool silent);
    // The online script-list check; a start-up check passes true (silent).
    void onUpdateDecRequest(bool silent);
    // Opens the script manager window.
    void onProtocolsManager();

    HandlerUpdateDecoders* decodersUpdateHandler() const { return updateDecodersHandler; }

protected:
    // A normal close: stores the window's geometry and clears the crash flag.
    void closeEvent(QCloseEvent* event) override;

private:
    // The end of a script-list check: offers the new and updated scripts.
    void onDecodersListReady();

    HandlerUpdateDecoders* updateDecodersHandler;
    WorkspacePainter* signalArea;
};
