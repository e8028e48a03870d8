/*
 * Holds a value and a colour that announce their changes by signal, and creates shared instances
 * that live on the application's thread.
 */
#include "features/views_storage/field_item.h"

#include <QCoreApplication>
#include <QThread>

FieldItem::FieldItem(const QVariant& value, const QColor& color) : m_value(value), m_color(color) {}

QSharedPointer<FieldItem> FieldItem::createShared(const QVariant& value, const QColor& color)
{
    auto* field = new FieldItem(value, color);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Qt lets only an object's current thread move it away, so this happens right after
        // construction.
        field->moveToThread(app->thread());
    }
    // The last reference may drop on another thread; deletion is then left to the owner's event
    // loop.
    return QSharedPointer<FieldItem>(field, [](FieldItem* object) {
        if (object->thread() == QThread::currentThread()) {
            delete object;
        } else {
            object->deleteLater();
        }
    });
}

void FieldItem::setValue(const QVariant& value)
{
    m_value = value;
    emit valueChanged();
}

void FieldItem::setColor(const QColor& color)
{
    m_color = color;
    emit colorChanged();
}
