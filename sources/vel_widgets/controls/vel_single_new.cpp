/*
 * Keeps one shared object, built by the first instance() call and forgotten again by its
 * destructor.
 */
#include "vel_widgets/controls/vel_single_new.h"

#include <QDebug>

namespace Vel_widgets {

namespace {
// GUI thread only, so no lock.
Vel_single_new* single_new_instance = nullptr;
bool single_new_created = false;
} // namespace

Vel_single_new* Vel_single_new::instance()
{
    if (!single_new_created) {
        single_new_instance = new Vel_single_new();
        single_new_created = true;
    }
    return single_new_instance;
}

Vel_single_new::Vel_single_new(QObject* parent) : QObject(parent) {}

Vel_single_new::~Vel_single_new()
{
    // An object made directly with the public constructor is not the shared one, and its end must
    // leave the shared pointer alone.
    if (single_new_instance == this) {
        single_new_created = false;
        single_new_instance = nullptr;
    }
    qDebug() << "Vel_single_new Destructor";
}

} // namespace Vel_widgets
