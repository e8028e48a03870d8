#pragma once

// The horizontal and vertical geometry of the waveform view: the mapping
// between samples and pixels, the bounds of the view, the animated paging,
// centring and rubber band, the animated zoom around an anchor, and fitting.
// Pure arithmetic on the view's numbers, so the widget only feeds it the
// widget size, the available samples and the modifiers, and calls one
// animation step per paint.

#include <QtGlobal>

#include <functional>

class ViewGeometry
{
public:
    // Navigation animation kinds.
    enum move_kind : int {
        move_none = 0,
        move_rubber_band = 1,
        move_after_drag = 2,
        move_page_later = 3,
        move_page_earlier = 4,
        move_row_up = 5,
        move_row_down = 6,
        move_centre = 7,
    };
    // Zoom directions.
    enum zoom_kind : int { zoom_stop = 0, zoom_in = 1, zoom_out = 2 };

    // What the view does for the geometry: mark the workspace modified,
    // start its refresh timer (when not running), and read the clock of
    // the rubber band (milliseconds, monotonic).
    struct hooks
    {
        std::function<void()> modified;
        std::function<void()> start_timer;
        std::function<qint64()> clock_ms;
    };

    ViewGeometry();
    explicit ViewGeometry(hooks h);

    // Nearest integer, halves up, also for negative values.
    static qint64 round_half_up(double v);

    qint64 x_to_sample(qint64 x) const;
    double x_to_sample_f(qint64 x) const;
    qint64 sample_to_x(qint64 sample) const;
    // Trace-area width.
    int trace_width() const { return width - legend_width; }
    // The whole capture is narrower than the trace area less 20 pixels.
    bool fits() const;

    void move(int kind, qint64 amount);
    void centre_on(qint64 sample);
    void move_to_begin(qint64 sample);
    void move_to_end(qint64 sample);
    void zoom(int direction, qint64 x, qint64 delta);
    void start_move_anim(int kind);
    // The fits leave the view alone and answer false when they cannot apply.
    bool fit_to_screen();
    bool need_fit_to_screen(quint64 nb_samples);
    bool fit_between(qint64 sample1, qint64 sample2);
    // The saved offset of a workspace brought into bounds at binding.
    void restore_offset(qint64 saved_offset);
    // Interaction reset: no navigation, zoom stopped.
    void reset_animations();

    // One step of each animation; called once per paint.
    void step_move();
    void step_zoom();
    bool animating() const { return move_anim != move_none || zoom_anim != zoom_stop; }

    // Inputs the view keeps current.
    bool bound = false;     // a workspace is bound
    qint64 samples = 0;     // available samples of the transitions store
    int width = 0;          // widget width
    int legend_width = 130; // 41 or 130
    int mode = 0;           // interaction mode; 7 and 8 freeze the view
    bool alt = false;       // Alt held
    int mouse_x = 0;
    qint64 hover_marker_sample = -1; // sample of the marker under the pointer, -1 none
    int content_height = 0;
    int rows_height = 0;
    int row_pitch = 48;

    // The view.
    qint64 offset = 0;
    qint64 v_offset = 0;
    double scale = 1.0;

    // Animations.
    int move_anim = move_none;
    double h_anim_phase = 0;
    qint64 h_anim_from = 0;
    qint64 h_anim_to = 0;
    double v_anim_phase = 0;
    qint64 v_anim_from = 0;
    qint64 v_anim_to = 0;
    qint64 anim_started_ms = 0;
    int zoom_anim = zoom_stop;
    double zoom_phase = 0;
    double zoom_from = 1.0;
    double zoom_to = 1.0;
    qint64 zoom_anchor = 0;
    double zoom_anchor_f = 0;
    qint64 zoom_anchor_x = 0;
    qint64 zoom_anchor_x2 = 0;

private:
    bool frozen() const { return mode == 7 || mode == 8; }
    void mark_modified() const;
    void start_timer() const;
    qint64 now_ms() const;
    // Advances a phase by one step; false when it had already reached its end.
    static bool advance(double& phase);
    static double eased(double from, double to, double phase);
    void clamp_v_offset();

    hooks hooks_;
};
