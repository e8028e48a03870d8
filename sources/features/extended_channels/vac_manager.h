#pragma once

#include "features/extended_channels/vac_store.h"
#include "features/extended_channels/vac_types.h"
#include "vel_cpp/utils/vel_semaphore.h"
#include "vel_cpp/utils/vel_stop_signal.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vac {

// The virtual analog channels of one workspace. A channel belongs to the
// manager's own (GUI) thread; a decoder thread that creates or removes one
// never waits for that thread (which may itself be waiting for the decoder):
// a channel it creates is handed to the manager's thread, and one it removes
// leaves the list at once and is destroyed there later. Queries go by unique
// id and answer neutral values for an unknown one. Bursts of changes become
// at most one update_drawing() every 50 ms.
class manager : public QObject
{
    Q_OBJECT

public:
    explicit manager(QObject* parent = nullptr);
    // Destroys every channel (joining its worker) and joins the redraw thread.
    ~manager() override;
    manager(const manager&) = delete;
    manager& operator=(const manager&) = delete;

    // Creates the channel of `key` when it does not exist yet, then empties
    // it and sets its size, colour and unit. From any thread, without waiting.
    void add(vac_id_t key, const QString& unit, int size, const QColor& colour, const QString& name);
    // True at once for a negative index; false when the index names no
    // channel. From any thread, without waiting.
    bool remove_by_index(qint64 list_index);
    void remove_by_owner(qint64 owner);

    int count() const;
    QList<qint64> get_unique_ids() const;
    int index_of(unique_id id) const;
    int index_of(vac_id_t key) const;

    int get_size(unique_id id) const;
    void set_size(unique_id id, int size);
    QString get_unit(unique_id id) const;
    void set_unit(unique_id id, const QString& unit);
    QColor get_color(unique_id id) const;
    void set_color(unique_id id, const QColor& colour);
    bool get_log_scale(unique_id id) const;
    void set_log_scale(unique_id id, bool log_scale);
    double get_min(unique_id id) const;
    double get_max(unique_id id) const;
    int get_points_count(unique_id id) const;

    void append_sample(vac_id_t key, qint64 sample, double value);
    void clear(vac_id_t key);
    void clear_owner(qint64 owner);
    void clear_all();

    void iterator_reset(unique_id id, iterator_t& it, qint64 start, qint64 end, double resolution, bool fine);
    bool iterator_has_next(unique_id id, const iterator_t& it) const;
    point_t iterator_next(unique_id id, iterator_t& it) const;

signals:
    void fine_view_ready();
    void new_vac_added(qint64 id, QString name);
    void vac_removed(qint64 id);
    void sig_vac_removed();
    void update_drawing();

public slots:
    void fine_view_ready_timer_slot();
    void vac_bgthread_done(qint64 id);

private:
    store* find(unique_id id) const;
    store* find(vac_id_t key) const;
    // With mutex_ held: a new channel, living on the manager's thread.
    store* create_store_locked(vac_id_t key);
    // On the manager's thread: destroys the channels removed elsewhere.
    void destroy_removed();

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<store>> stores_;
    // Removed by another thread, waiting to be destroyed on the manager's.
    std::vector<std::unique_ptr<store>> removed_;
    bool destroy_posted_ = false;
    unique_id next_id_ = 0;
    QTimer fine_view_timer_;
    vel::semaphore redraw_{1, 0};
    vel::stop_signal stop_;
    std::thread redraw_thread_;
};

} // namespace vac
