/*
 * Holds a text box to a length limit on the two ways a user adds text, typing and pasting.
 */
#include "highlevel/reports/text_edit_limit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

TextEditLimit::TextEditLimit(QWidget* parent) : QTextEdit(parent) {}

void TextEditLimit::setMaxLength(int length)
{
    limit = length;
    // setPlainText() also clears the undo history, so it runs only when there is something to cut.
    const QString text = toPlainText();
    if (length >= 1 && length < text.size())
        setPlainText(text.left(length));
}

void TextEditLimit::keyPressEvent(QKeyEvent* event)
{
    if (limit <= 0 || toPlainText().size() < limit) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // At the limit, keys that insert no visible text still pass. Ctrl+V arrives as a control
    // character and goes on to the paste check below.
    const QString text = event->text();
    const bool control_character =
        text.size() == 1 && (text.at(0).unicode() < 32 || text.at(0).unicode() == 127);
    const int key = event->key();
    if (text.isEmpty() || control_character || key == Qt::Key_Backspace || key == Qt::Key_Delete ||
        key == Qt::Key_Cancel) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // Accepted although nothing is typed, so the key does not travel on to the parent widget.
    event->accept();
}

void TextEditLimit::insertFromMimeData(const QMimeData* source)
{
    // The source is const, so a copy is made that can be shortened.
    QMimeData copy;
    if (source->hasColor())
        copy.setColorData(source->colorData());
    if (source->hasHtml())
        copy.setHtml(source->html());
    if (source->hasImage())
        copy.setImageData(source->imageData());
    if (source->hasText())
        copy.setText(source->text());
    if (source->hasUrls())
        copy.setUrls(source->urls());
    if (limit > 0 && source->hasText()) {
        // The insertion replaces the selection.
        const int room = limit - (toPlainText().size() - textCursor().selectedText().size());
        const QString pasted = source->text();
        if (pasted.size() > room) {
            copy.clear();
            if (room > 0)
                copy.setText(pasted.left(room));
        }
    }
    QTextEdit::insertFromMimeData(&copy);
}
