#include "vel_widgets/controls/vel_inplace_edit.h"

#include <QKeyEvent>

namespace Vel_widgets {

namespace {

// The keys that close the editor; with a modifier they are someone else's.
bool closesEditor(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    return key.key() == Qt::Key_Escape || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

Vel_inplace_edit::Vel_inplace_edit(QWidget* parent) : Vel_lineedit(parent) {}

bool Vel_inplace_edit::event(QEvent* e)
{
    // A key is offered to the shortcuts first: accepted here, it comes to
    // the editor as a key press instead.
    if (e->type() == QEvent::ShortcutOverride && closesEditor(*static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return Vel_lineedit::event(e);
}

void Vel_inplace_edit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && closesEditor(*e)) {
        e->accept();
        emit cancelled();
        return;
    }
    Vel_lineedit::keyPressEvent(e);
}

} // namespace Vel_widgets
