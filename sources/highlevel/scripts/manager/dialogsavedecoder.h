#pragma once

#include <QDialog>
#include <QFileInfo>
#include <QStringList>

class QGridLayout;
class QHBoxLayout;
class QLabel;

namespace Vel_widgets {
class Vel_button;
class Vel_lineedit;
} // namespace Vel_widgets

// Asks for the protocol name and the file name under which a script is saved
// or copied, checked against the library: a name or file in use, or a file
// name that is not plain, blocks the Save button. Writes no file.
class DialogSaveDecoder : public QDialog
{
    Q_OBJECT

public:
    // mode 0 or 1: save as (1 also allows replacing the same script); 2: copy.
    DialogSaveDecoder(const QString& path, const QString& name, int mode, QWidget* parent = nullptr);
    ~DialogSaveDecoder() override;

    // "<source folder>/<file edit text trimmed>", ".js" appended when missing.
    QString getFilePath() const;
    QString getProtocolName() const;

    // Whether a file-name text is accepted: letters, digits, "_" and blanks,
    // optionally followed by ".js".
    static bool isValidFileText(const QString& text);

private slots:
    void onTextChanged(const QString&);
    void onApply();
    void onCancel();

protected:
    void changeEvent(QEvent* event) override;

private:
    void createUI(const QString& path, const QString& name);
    void retranslateUI();

    int mode;
    QStringList names;
    QStringList files;
    QFileInfo source;
    QGridLayout* grid;
    QLabel* nameLabel;
    Vel_widgets::Vel_lineedit* nameEdit;
    QLabel* fileLabel;
    Vel_widgets::Vel_lineedit* fileEdit;
    QHBoxLayout* buttonRow;
    Vel_widgets::Vel_button* cancelButton;
    Vel_widgets::Vel_button* saveButton;
};
