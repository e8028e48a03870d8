#pragma once

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QRect>

#include <functional>
#include <vector>

class QLabel;

namespace Vel_widgets {

// The application's themed message box. Callers add kit buttons themselves
// (addButton with a role), run exec() and compare the clicked button.
// Its texts are plain text: a file name, a script's words or a server's reply
// shows as written and never loads what markup in it would name. A caller
// whose text is markup of its own says so (setTextFormat(Qt::RichText) for
// the text, the format argument for the informative text) and escapes any
// outside part it puts in (QString::toHtmlEscaped). The box stays within the
// screen's available area, whatever the format of its texts and whenever
// they change (set through this class once it shows): a long plain text
// scrolls in a view of its own, so does any text when the box would not fit
// the screen, and the title is bounded to what a title bar shows. The
// details button, once there is a detailed text, looks as the kit's buttons.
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
    // The title goes in as shownTitle gives it.
    Vel_messagebox(int type, const QString& title, const QString& text);

    // Hides QMessageBox's own: a box that shows already fits the screen
    // again with the new text.
    void setText(const QString& text);
    // Hides QMessageBox's own, which shows any text that looks like markup
    // as rich text; fits the screen again as setText does.
    void setInformativeText(const QString& text, Qt::TextFormat format = Qt::PlainText);

    static constexpr int icon_height = 40;

    // ":/icons/icon_info" and the like; empty for a type without icon.
    static QString iconPath(int type);

    // The title as a title bar shows it: a title of outside origin costs
    // what shows of it (shownName).
    static QString shownTitle(const QString& title);

    // Longer plain texts show in a view that scrolls, in place of their
    // label, and so does any text when the box would not fit the screen:
    // a plain text's view lays out only what shows of it.
    static constexpr int long_text_units = 1500;
    // Those views' object name.
    static constexpr const char* long_text_view_name = "vel_msgbox_long_text";

    // Before the box shows, bounds a title set through QWidget, puts a long
    // plain text into a view and gives the details button the kit's look.
    void setVisible(bool visible) override;

protected:
    // Keeps the informative text in its format even when it was set through
    // a QMessageBox pointer, the box at least as wide as its title bar needs
    // and within the screen's available area, its buttons on it.
    void showEvent(QShowEvent* event) override;
    // A box that grew past the screen (its text changed through a
    // QMessageBox pointer) puts its texts into views.
    void resizeEvent(QResizeEvent* event) override;

private:
    // A label's text shown in a view in the label's place.
    struct text_view
    {
        QPointer<QLabel> label;
        QPointer<QWidget> view;
        // What the view shows, to tell when the label's text changed.
        QString text;
        Qt::TextFormat format;
        // The height the text takes at a width.
        std::function<int(int)> height_at;
    };

    void applyInformativeFormat();
    // The text label and the informative label the box shows, each as a
    // label or in a view.
    QList<QLabel*> textLabels() const;
    QWidget* viewOf(const QLabel* label) const;
    // Views for the labels' texts as they are now: a view whose text changed
    // or whose label went goes, a long plain text gets one.
    void fitTexts();
    // Puts texts into views, the tallest first, until the box fits the
    // screen; true when one moved.
    bool fitScreen();
    // Fits a box that shows already after its texts changed, and keeps it
    // on the screen where it is.
    void refit();
    // QMessageBox sizes itself again on a layout request.
    void resizeToContents();
    // Puts the label's text into a view that scrolls, in its place.
    void showInView(QLabel* label);
    // The views' sizes: as wide as a message box's wrapped text, and all
    // together no higher than leaves the buttons their room.
    void sizeViews();
    // Moves the box, as little as it takes, into the available area.
    void keepOnScreen();
    // Whether the box with its window frame fits the available area.
    bool fitsScreen() const;
    QRect availableArea() const;
    // What the window frame adds above the box at most.
    int frameHeight() const;
    // The width a window frame needs to show the whole title: the title in
    // the box's font (no smaller than a frame's) beside the window's icon
    // and its minimise, maximise and close buttons.
    int titleBarWidth() const;
    void keepTitleWidth();
    void styleDetailsButton();

    Qt::TextFormat informative_format_ = Qt::PlainText;
    std::vector<text_view> views_;
    // Set while the box fits itself: the resizes that causes ask for no
    // fitting of their own.
    bool fitting_ = false;
};

} // namespace Vel_widgets
