#pragma once

// The trigger editor's page for "no trigger": the capture starts at once.

#include <QWidget>

class QLabel;

class PageVarnetNoTrig : public QWidget
{
    Q_OBJECT

public:
    explicit PageVarnetNoTrig(QWidget* parent);
    void themeChanged() {}

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* title_;
    QLabel* text_;
};
