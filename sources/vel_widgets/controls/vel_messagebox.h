#pragma once

#include <QMessageBox>

namespace Vel_widgets {

// The application's themed message box. Callers add kit buttons themselves
// (addButton with a role), run exec() and compare the clicked button.
// Its texts are plain text: a file name, a script's words or a server's reply
// shows as written and never loads what markup in it would name. A caller
// whose text is markup of its own says so (setTextFormat(Qt::RichText) for
// the text, the format argument for the informative text) and escapes any
// outside part it puts in (QString::toHtmlEscaped).
class Vel_messagebox : public QMessageBox
{
    Q_OBJECT

public:
    enum Type : int {
        Information = 0,
        Warning = 1,
        Error = 2,
        Question = 3,
    };

    // Any other type shows no icon. Colours are those of the theme now.
    Vel_messagebox(int type, const QString& title, const QString& text);

    // Hides QMessageBox's own, which shows any text that looks like markup
    // as rich text.
    void setInformativeText(const QString& text, Qt::TextFormat format = Qt::PlainText);

    static constexpr int icon_height = 40;

    // ":/icons/icon_info" and the like; empty for a type without icon.
    static QString iconPath(int type);

protected:
    // Keeps the informative text in its format even when it was set through
    // a QMessageBox pointer, and the box at least as wide as its title bar
    // needs.
    void showEvent(QShowEvent* event) override;

private:
    void applyInformativeFormat();
    // The width a window frame needs to show the whole title: the title in
    // the box's font (no smaller than a frame's) beside the window's icon
    // and its minimise, maximise and close buttons.
    int titleBarWidth() const;
    void keepTitleWidth();

    Qt::TextFormat informative_format_ = Qt::PlainText;
};

} // namespace Vel_widgets
