#pragma once

#include <QTextEdit>

// A multi-line text box that typing and pasting cannot grow beyond maxLength
// characters (UTF-16 code units of the plain text); 0 or less: no limit.
// Control keys (Return, Tab, Backspace, Delete, arrows) always work.
class TextEditLimit : public QTextEdit
{
    Q_OBJECT
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)

public:
    explicit TextEditLimit(QWidget* parent = nullptr);

    int maxLength() const { return limit; }

public slots:
    // A limit below the current length cuts the text to it.
    void setMaxLength(int length);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int limit = 0;
};
