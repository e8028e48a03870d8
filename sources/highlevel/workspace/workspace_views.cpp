/*
 * Holds the settings of the raw, packet and hex views and turns bursts of new model rows into
 * periodic change signals. Each inserted row batch only sets a flag; a repeating timer per model
 * takes the flag and emits one signal if it was set. The flags and settings share one mutex, while
 * the models and timers belong to the object's own thread. Models exist only after init_models has
 * run there, which reading the section from a stream also triggers.
 */
#include "highlevel/workspace/workspace_views.h"

#include "features/item_models/hex_data_model.h"
#include "features/item_models/packet_tree_model.h"
#include "features/item_models/raw_data_model.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include <QDataStream>
#include <QDebug>
#include <QMutexLocker>
#include <QThread>

Workspace_Views::Workspace_Views(Workspace* workspace, QObject* parent)
    : QObject(parent), workspace_(workspace)
{}

Workspace_Views::~Workspace_Views()
{
    packet_timer_.stop();
    hex_timer_.stop();
    raw_timer_.stop();
}

void Workspace_Views::init_models()
{
    // QObject children must be created in their parent's thread and a QTimer started in its own. A
    // call from another thread is therefore queued and returns before the models exist. With this
    // object as context, Qt drops the queued call if the object is destroyed first.
    if (QThread::currentThread() != thread()) {
        // A reader on a worker: the models and timers are this thread's.
        QMetaObject::invokeMethod(this, [this] { init_models(); }, Qt::QueuedConnection);
        return;
    }
    // The hex model stands for all three, since they are created together. Later calls skip this
    // block; connecting again would run each slot twice per signal.
    if (hex_model_ == nullptr) {
        Workspace_device& device = *workspace_->get_device();
        hex_model_ = new HexDataModel(&device.get_hex_storage(), this);
        packet_model_ = new PacketTreeModel(&device.get_packet_storage(), this);
        raw_model_ = new RawDataModel(&device.get_raw_storage(), this);

        connect(&packet_timer_, &QTimer::timeout, this, &Workspace_Views::packet_model_change_timeout);
        connect(packet_model_, &QAbstractItemModel::rowsInserted, this,
                &Workspace_Views::onPacketModelDataChanged);
        connect(&hex_timer_, &QTimer::timeout, this, &Workspace_Views::hex_model_change_timeout);
        connect(hex_model_, &QAbstractItemModel::rowsInserted, this, &Workspace_Views::onHexModelDataChanged);
        connect(&raw_timer_, &QTimer::timeout, this, &Workspace_Views::raw_model_change_timeout);
        connect(raw_model_, &QAbstractItemModel::rowsInserted, this, &Workspace_Views::onRawModelDataChanged);
    }
    {
        // Runs on each call, so rows inserted before a new start are not reported as changes.
        QMutexLocker lock(&mutex_);
        packet_changed_ = false;
        hex_changed_ = false;
        raw_changed_ = false;
    }
    for (QTimer* timer : {&packet_timer_, &hex_timer_, &raw_timer_}) {
        timer->setSingleShot(false);
        // Starting a timer that already runs restarts its period, so repeated calls are harmless
        // to the timing.
        timer->start(change_period_ms);
    }
}

RawViewSet Workspace_Views::get_raw_settings() const
{
    QMutexLocker lock(&mutex_);
    return raw_settings_;
}

PacketViewSet Workspace_Views::get_packet_settings() const
{
    QMutexLocker lock(&mutex_);
    return packet_settings_;
}

HexViewSet Workspace_Views::get_hex_settings() const
{
    QMutexLocker lock(&mutex_);
    return hex_settings_;
}

void Workspace_Views::set_raw_settings(const RawViewSet& set)
{
    QMutexLocker lock(&mutex_);
    raw_settings_ = set;
}

void Workspace_Views::set_packet_settings(const PacketViewSet& set)
{
    QMutexLocker lock(&mutex_);
    packet_settings_ = set;
}

void Workspace_Views::set_hex_settings(const HexViewSet& set)
{
    QMutexLocker lock(&mutex_);
    hex_settings_ = set;
}

void Workspace_Views::onSignalChanged(bool) {}

void Workspace_Views::onSignalChanged() {}

void Workspace_Views::onAnnotationChanged()
{
    emit refilterNeeded();
}

// The caller passes one of the three change flags by reference; it is touched only here under the
// lock.
void Workspace_Views::set_flag(bool& flag)
{
    QMutexLocker lock(&mutex_);
    flag = true;
}

// Reads and clears under one lock. A flag set between two separate steps would be lost.
bool Workspace_Views::take_flag(bool& flag)
{
    QMutexLocker lock(&mutex_);
    const bool was_set = flag;
    flag = false;
    return was_set;
}

// Connected to rowsInserted alone, so removed or edited rows do not set the flag.
void Workspace_Views::onPacketModelDataChanged(const QModelIndex&, int, int)
{
    set_flag(packet_changed_);
}

void Workspace_Views::packet_model_change_timeout()
{
    // The flag is taken under the lock, the signal goes out without it.
    if (take_flag(packet_changed_)) {
        emit packetModelChanged();
    }
}

// Takes the same flag as the timer. A caller that gets true has consumed the change, and the next
// timeout emits nothing unless more rows arrive.
bool Workspace_Views::get_and_reset_packet_model_changed()
{
    return take_flag(packet_changed_);
}

void Workspace_Views::onHexModelDataChanged(const QModelIndex&, int, int)
{
    set_flag(hex_changed_);
}

void Workspace_Views::hex_model_change_timeout()
{
    if (take_flag(hex_changed_)) {
        emit hexModelChanged();
    }
}

bool Workspace_Views::get_and_reset_hex_model_changed()
{
    return take_flag(hex_changed_);
}

void Workspace_Views::onRawModelDataChanged(const QModelIndex&, int, int)
{
    set_flag(raw_changed_);
}

void Workspace_Views::raw_model_change_timeout()
{
    if (take_flag(raw_changed_)) {
        emit rawModelChanged();
    }
}

bool Workspace_Views::get_and_reset_raw_model_changed()
{
    return take_flag(raw_changed_);
}

// Version, raw, packet and hex is the order import_class reads, so a change of order or fields
// needs a new section version. The getters lock for themselves; the mutex must not be held here.
QDataStream& Workspace_Views::export_class(QDataStream& stream) const
{
    // Copies taken under the lock: a setter may run on another thread.
    return stream << section_version << get_raw_settings() << get_packet_settings() << get_hex_settings();
}

// Whatever the outcome, init_models runs at the end, so the views have their models even after a
// section that could not be read.
QDataStream& Workspace_Views::import_class(QDataStream& stream)
{
    qint32 version = -1;
    stream >> version;
    try {
        if (version == section_version) {
            // Read into locals first: a stream that ends halfway leaves all three settings as they
            // were.
            RawViewSet raw;
            PacketViewSet packet;
            HexViewSet hex;
            stream >> raw >> packet >> hex;
            if (stream.status() == QDataStream::Ok) {
                QMutexLocker lock(&mutex_);
                raw_settings_ = raw;
                packet_settings_ = packet;
                hex_settings_ = hex;
            }
        } else if (stream.status() == QDataStream::Ok) {
            // What follows cannot be told apart from this section's fields:
            // the rest of the stream is not read as if it could.
            qWarning().noquote() << QStringLiteral("unknown views section version %1").arg(version);
            // The failed status also tells the readers that follow on this stream to stop.
            stream.setStatus(QDataStream::ReadCorruptData);
        }
    } catch (...) {
        // The models are set up before the exception goes on to the caller.
        init_models();
        throw;
    }
    init_models();
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const Workspace_Views& views)
{
    return views.export_class(stream);
}

QDataStream& operator>>(QDataStream& stream, Workspace_Views& views)
{
    return views.import_class(stream);
}
