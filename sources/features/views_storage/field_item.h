#pragma once

#include <QColor>
#include <QObject>
#include <QSharedPointer>
#include <QVariant>

// An observable value with a background colour, handed out for one cell of
// a packet row.
class FieldItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    FieldItem(const QVariant& value, const QColor& color);

    // A new field living on the application's thread, whatever thread asks
    // for it. The last holder may let go on any thread: the object is then
    // deleted on its own thread.
    static QSharedPointer<FieldItem> createShared(const QVariant& value, const QColor& color);

    QVariant value() const { return m_value; }
    QColor color() const { return m_color; }

    // Both setters notify on every call, also when nothing changed.
    void setValue(const QVariant& value);
    void setColor(const QColor& color);

signals:
    void valueChanged();
    void colorChanged();

private:
    QVariant m_value;
    QColor m_color;
};
