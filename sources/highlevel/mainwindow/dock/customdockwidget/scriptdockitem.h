#pragma once

#include "features/scripting/status.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace script {
class base;
}

class QPainter;

// What the dock's script rows share: a 35 px painted row with a left icon,
// the script's name (elided, full name as tooltip), and while the pointer is
// over it a stop-or-relaunch icon and a remove icon at the right; while the
// script runs, a bar along the bottom with a notch that bounces from end to
// end. A click acts on the zone that was under the pointer at the last paint.
// The row is a Tab stop: with the focus it shows the kit's focus frame, and
// Space or Return acts as a click on the name.
class ScriptDockItem : public QWidget
{
    Q_OBJECT

public:
    enum class zone { none, visibility, name, stop, remove };

    static constexpr int row_height = 35;
    static constexpr int timer_interval_ms = 10;
    static constexpr int notch_width = 9;

    quint64 getId() const { return script_id; }
    QString getName() const { return name; }
    void setName(const QString& new_name);
    // The click-log name written when the row is pressed on one of its zones.
    void setLogName(const QString& name) { log_name = name; }
    QString logName() const { return log_name; }

    script::status getStatus() const { return status; }
    bool isAnimating() const { return running; }
    uchar getProgress() const { return percent; }
    int notchPosition() const { return notch_position; }
    int notchDirection() const { return notch_direction; }
    zone hoverTarget() const { return hover; }
    bool isHovered() const { return hovered; }

    // One animation step: the notch moves by step (signed) and bounces at
    // x 0 and at x right - 9, right being the row's last x.
    struct notch_state
    {
        int position;
        int direction;
    };
    static notch_state advanceNotch(notch_state notch, int step, int right);
    // The step of a tick that came elapsed_ms after the previous one.
    static int timedStep(qint64 elapsed_ms, int direction);

    // A row made for a script already under way (the list rebuilt for a
    // workspace bound again) shows the script's state from the start.
    void showStatusOf(const script::base& script);
    // The script's new status, as its list passes it on.
    virtual void statusChanged(script::status status) = 0;

public slots:
    void progress(uchar _purcent);

protected:
    // With a visibility zone (the decoder row) the left icon is the eye
    // that shows whether the results are visible; else it is the hammer
    // inside the name zone.
    ScriptDockItem(QWidget* parent, quint64 script_id, const QString& name, bool visibility_zone);

    // The status slot of every row; false when the row ignored it.
    bool applyStatus(script::status new_status, bool ignore_same);
    // The notch's step of this tick.
    virtual int notchStep() = 0;
    // A left click on a zone.
    virtual void zoneClicked(zone target) = 0;
    // Whether the stop-or-relaunch zone is drawn while hovered.
    virtual bool hasStopZone() const = 0;
    // The state of the eye icon of a row with a visibility zone.
    virtual bool visibleState() const { return true; }

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    void restartTickClock() { tick_clock.start(); }
    qint64 takeTickElapsed() { return tick_clock.restart(); }

protected slots:
    void notch_calculation();

private:
    // Pen colour role and icon mode of a zone; sets the hover target when
    // the pointer is in it.
    bool zoneState(const QRect& area, const QPoint& pointer, zone target, QColor& pen, QIcon::Mode& mode);
    // A click on the zone, or its key: logged as the click, then acted on.
    void actOn(zone target);

    const quint64 script_id;
    const bool visibility_zone;
    QString name;
    QString log_name;
    script::status status = script::status::idle;
    bool hovered = false;
    bool running = false;
    zone hover = zone::none;
    QIcon left_icon;
    QIcon stop_icon;
    QIcon remove_icon;
    uchar percent = 0;
    int notch_direction = 1;
    int notch_position = 0;
    QTimer animation;
    QElapsedTimer tick_clock;
};
