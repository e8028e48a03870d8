#pragma once

#include <QLineEdit>

namespace Vel_widgets {

// The kit's themed one-line entry, with an error state that turns its text red.
class Vel_lineedit : public QLineEdit
{
    Q_OBJECT

public:
    Vel_lineedit(QWidget* parent, const QString& text = QString());

    void setError(bool error);
    bool hasError() const { return error; }
    // Re-applies the style of the current state from the current theme.
    void updateColors();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool error = false;
};

} // namespace Vel_widgets
