#pragma once

#include <QObject>

class QWidget;

namespace Vel_widgets {

// Process-wide broadcaster: a user press took the "new" badge off a widget.
// Created on first use without a parent; the application never deletes it.
class Vel_single_new : public QObject
{
    Q_OBJECT

public:
    static Vel_single_new* instance();

    explicit Vel_single_new(QObject* parent = nullptr);
    // Lets a later instance() build a new broadcaster.
    ~Vel_single_new() override;

signals:
    void newMarkChanged(QWidget* widget);
};

} // namespace Vel_widgets
