/*
 * Asks for the protocol name and file name under which a script is to be saved or copied, and
 * refuses clashes with the library. The names and files of the library are read once, when the
 * dialog is built; each edit is then checked against those two lists, which colours the fields and
 * enables Save. The mode decides how strict this is: mode 1 allows replacing a script, the others
 * do not. The dialog writes no file itself: the caller reads the result code, then getFilePath()
 * and getProtocolName().
 */
#include "highlevel/scripts/manager/dialogsavedecoder.h"

#include "features/scripting/library.h"
#include "highlevel/scripts/manager/script_dialogs_common.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_lineedit.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

// Adds the suffix only when it is absent: "uart" and "uart.js" both give "uart.js". The test
// respects case.
QString withJsSuffix(QString text)
{
    if (!text.endsWith(QLatin1String(".js")))
        text += QLatin1String(".js");
    return text;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

// The mode is stored before createUI(), which already needs it for the proposed names and the
// first check.
DialogSaveDecoder::DialogSaveDecoder(const QString& path, const QString& name, int mode_, QWidget* parent)
    : QDialog(parent), mode(mode_)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    createUI(path, name);
    retranslateUI();
}

DialogSaveDecoder::~DialogSaveDecoder() = default;

// Accepts letters, digits, underscores and spaces with an optional ".js": "my uart" and "uart.js"
// pass, while "a.b", "dir/uart" and an empty text fail. Excluding path separators keeps the result
// a plain file name.
bool DialogSaveDecoder::isValidFileText(const QString& text)
{
    // The point is escaped: "abc/js" is not a name.
    static const QRegularExpression pattern(QStringLiteral("^([a-zA-Z0-9_ ]+)(\\.js)?$"));
    return pattern.match(text).hasMatch();
}

void DialogSaveDecoder::createUI(const QString& path, const QString& name)
{
    source = QFileInfo(path);
    // Both lists grow together, so the same index means the same script; onTextChanged() depends
    // on this.
    for (const script::descriptor& d : script::library::instance().get_scripts(false)) {
        names << d.name;
        files << d.file_name;
    }
    QString proposed_name = name;
    QString proposed_file = source.baseName();
    // A copy needs a free name and a free file. If "UART" in "uart.js" exists, the proposals are
    // "UART_0" and "uart_copy0.js", with the number rising until one is free. The two counters run
    // separately, so their numbers may differ.
    if (mode == 2) {
        for (int i = 0; names.contains(proposed_name); ++i)
            proposed_name = QStringLiteral("%1_%2").arg(name).arg(i);
        for (int j = 0; files.contains(proposed_file + QLatin1String(".js")); ++j)
            proposed_file = QStringLiteral("%1_copy%2").arg(source.baseName()).arg(j);
    }
    proposed_file = withJsSuffix(proposed_file);

    grid = new QGridLayout(this);
    nameLabel = new QLabel(this);
    nameLabel->setFont(script_dialogs::font(14));
    nameEdit = new Vel_widgets::Vel_lineedit(this);
    fileLabel = new QLabel(this);
    fileLabel->setFont(script_dialogs::font(14));
    fileEdit = new Vel_widgets::Vel_lineedit(this);
    nameEdit->setText(proposed_name);
    fileEdit->setText(proposed_file);
    cancelButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::close, QString());
    saveButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, QString());
    buttonRow = new QHBoxLayout();
    buttonRow->addStretch(1);
    buttonRow->addWidget(saveButton, 1);
    buttonRow->addWidget(cancelButton, 1);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(nameEdit, 0, 1);
    grid->addWidget(fileLabel, 1, 0);
    grid->addWidget(fileEdit, 1, 1);
    grid->addLayout(buttonRow, 2, 0, 1, 2);

    connect(nameEdit, &QLineEdit::textChanged, this, &DialogSaveDecoder::onTextChanged);
    connect(fileEdit, &QLineEdit::textChanged, this, &DialogSaveDecoder::onTextChanged);
    connect(saveButton, &QPushButton::clicked, this, &DialogSaveDecoder::onApply);
    connect(cancelButton, &QPushButton::clicked, this, &DialogSaveDecoder::onCancel);
    // The fields were filled before their signals were connected, so the first check has to be
    // called by hand.
    onTextChanged(QString());
}

void DialogSaveDecoder::retranslateUI()
{
    nameLabel->setText(tr("New protocol name:"));
    fileLabel->setText(tr("New file name:"));
    cancelButton->setText(tr("Cancel"));
    saveButton->setText(tr("Save"));
    cancelButton->setLogName(QStringLiteral("DialogSaveDecoder/Cancel"));
    saveButton->setLogName(QStringLiteral("DialogSaveDecoder/Save"));
    if (mode == 0 || mode == 1) {
        setWindowTitle(script_dialogs::windowTitle(tr("Save as...")));
    } else if (mode == 2) {
        setWindowTitle(script_dialogs::windowTitle(tr("Make copy of protocol")));
        saveButton->setText(tr("Make copy"));
    }
    // The button was just reset to "Save" above; in this mode the check decides again between
    // "Save" and "Replace".
    if (mode == 1)
        onTextChanged(QString());
}

// Runs on every edit of either field and judges both together, since in mode 1 the name and the
// file have to be seen as a pair.
void DialogSaveDecoder::onTextChanged(const QString&)
{
    const QString name = nameEdit->text().trimmed();
    const QString file = withJsSuffix(fileEdit->text().trimmed());
    const bool name_taken = names.contains(name);
    const bool file_taken = files.contains(file);
    const bool valid = isValidFileText(fileEdit->text());
    QColor name_color = Qt::black;
    QColor file_color = Qt::black;
    bool enabled = true;
    if (mode == 1) {
        // True when name and file belong to the same library entry. With "UART" in "uart.js" and
        // "SPI" in "spi.js", the pair "UART" and "uart.js" offers "Replace", as does an unused
        // name with "uart.js"; "SPI" with "uart.js" is refused, because that name belongs to
        // another script.
        const bool same_script = name_taken && file_taken && names.indexOf(name) == files.indexOf(file);
        saveButton->setText(file_taken && (!name_taken || same_script) ? tr("Replace") : tr("Save"));
        if (name_taken && !same_script) {
            name_color = Qt::red;
            enabled = false;
        }
        if (!valid) {
            file_color = Qt::red;
            enabled = false;
        }
    } else {
        // Outside mode 1 nothing may be replaced, so either clash alone blocks saving.
        name_color = name_taken ? Qt::red : Qt::black;
        file_color = file_taken || !valid ? Qt::red : Qt::black;
        enabled = !name_taken && !file_taken && valid;
    }
    setTextColor(nameEdit, name_color);
    setTextColor(fileEdit, file_color);
    saveButton->setEnabled(enabled);
}

void DialogSaveDecoder::onApply()
{
    // The result is a message box code, not Accepted or Rejected, so callers of exec() must
    // compare with QMessageBox::Save. done() has already hidden the dialog when close() runs.
    done(QMessageBox::Save);
    close();
}

void DialogSaveDecoder::onCancel()
{
    done(QMessageBox::Cancel);
    close();
}

// The new file goes into the folder of the source file. For a source "/lib/uart.js" and the text
// "uart2" the result is "/lib/uart2.js".
QString DialogSaveDecoder::getFilePath() const
{
    return withJsSuffix(QStringLiteral("%1/%2").arg(source.absolutePath(), fileEdit->text().trimmed()));
}

// A name typed like a file name loses its suffix: "UART.js" gives "UART".
QString DialogSaveDecoder::getProtocolName() const
{
    QString name = nameEdit->text().trimmed();
    if (name.endsWith(QLatin1String(".js")))
        name.remove(QLatin1String(".js"));
    return name;
}

void DialogSaveDecoder::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUI();
    QDialog::changeEvent(event);
}
