#pragma once

#include <QMessageBox>

namespace Vel_widgets {

// The application's themed message box. Callers add kit buttons themselves
// (addButton with a role), run exec() and compare the clicked button.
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

    static constexpr int icon_height = 40;

    // ":/icons/icon_info" and the like; empty for a type without icon.
    static QString iconPath(int type);
};

} // namespace Vel_widgets
