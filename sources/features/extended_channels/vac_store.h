#pragma once

#include "features/extended_channels/vac_types.h"

#include <QColor>
#include <QDataStream>
#include <QObject>
#include <QString>
#include <QTimer>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vac {

// One virtual analog channel: the values a decoder plots over time, its
// display settings and running extremes, and a worker thread that prepares a
// precise view of a zoomed-out window, 100 ms after the last request for it.
class store : public QObject
{
    Q_OBJECT

public:
    store(unique_id id, vac_id_t key, QObject* parent = nullptr);
    // Stops and joins the worker.
    ~store() override;

    unique_id get_unique_id() const;
    vac_id_t get_key() const;
    QString get_unit() const;
    void set_unit(const QString& unit);
    int get_size() const;
    void set_size(int size);
    QColor get_color() const;
    void set_color(const QColor& colour);
    double get_min() const;
    double get_max() const;
    bool get_log_scale() const;
    void set_log_scale(bool log_scale);
    int get_points_count() const;
    bool is_restart_pending() const;
    bool is_fine_view_ready() const;

    void append(qint64 sample, double value);
    void clear();

    // Puts the cursor on the window's first span. A zoomed-out window asks the
    // worker for a precise view; asked again for the same window once that
    // view is ready, the cursor switches to it.
    void iterator_reset(iterator_t& it, qint64 start, qint64 end, double resolution, bool fine);
    bool iterator_has_next(const iterator_t& it) const;
    point_t iterator_next(iterator_t& it) const;

    void save(QDataStream& stream) const;
    // Restores index, colour, owner and samples; throws std::runtime_error
    // "invalid stream" for a broken block and then changes nothing.
    void load(QDataStream& stream);

signals:
    void fine_view_ready(qint64 id);
    void sig_start_bg_launch_timer(int milliseconds);

public slots:
    void slot_start_bg_launch_timer(int milliseconds = 100);
    void run_bg();

private:
    int lookup(qint64 sample) const;
    bool has_next_locked(const iterator_t& it) const;
    point_t next_locked(iterator_t& it) const;
    void build_fine_view(std::unique_lock<std::mutex>& lock);
    // Drops what a failed build left and logs why; the next request builds
    // again.
    void abandon_fine_view(std::unique_lock<std::mutex>& lock, std::exception_ptr cause);
    void run();

    const unique_id unique_id_;
    qint64 owner_;
    qint64 index_;
    QString unit_;
    int size_ = 1;
    QColor colour_ = Qt::gray;
    std::vector<sample_t> samples_;
    QTimer launch_timer_;
    bool restart_pending_ = false;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    iterator_t request_;
    bool stop_requested_ = false;
    bool changed_ = false;
    bool fine_view_ready_ = false;
    double minimum_ = 0.0;
    double maximum_ = 0.0;
    bool log_scale_ = false;
    bool first_pending_ = true;
    std::vector<point_t> fine_view_;
    std::thread worker_;
};

QDataStream& operator<<(QDataStream& stream, const store& channel);
QDataStream& operator>>(QDataStream& stream, store& channel);

} // namespace vac
