#pragma once

// One column of the multi-step editor. Its role follows from its index: -1
// the legend (channel labels on their colours), 0 to count - 1 a step (one
// cell per channel for an event step, the time bounds for a delay step),
// count the add column with its plus sign. The column keeps no step data:
// it reads the model by index each time it paints, so when steps come and
// go each column shows whatever step stands at its index.

#include "features/trs/ich.h"
#include "features/varnet/vnt_step.h"

#include <QColor>
#include <QMetaType>
#include <QPen>
#include <QPointer>
#include <QWidget>

class QLabel;
class QMenu;
class VarnetStepsData;
class VelTimeEdit;
class varnet_checkbox;

Q_DECLARE_METATYPE(vnt::step_t)

class VarnetStepWidget : public QWidget
{
    Q_OBJECT

public:
    // Where the pointer is, as bits of hover().
    static constexpr int hover_cell = 1;
    static constexpr int hover_menu = 16;
    static constexpr int hover_plus = 64;
    static constexpr int legend_width = 100;
    static constexpr int event_width = 50;
    static constexpr int delay_width = 110;
    static constexpr int row_pitch = 25;
    // Columns lower than this stack their time editors from the top.
    static constexpr int compact_below = 250;

    VarnetStepWidget(QWidget* parent, VarnetStepsData* data, int index);
    ~VarnetStepWidget() override;

    int index() const { return index_; }
    // Width, height and time editors follow the step now at the index and
    // the model's channel count.
    void refreshGeometry();
    // 25 per channel + 50.
    static int heightFor(int channels) { return row_pitch * channels + 50; }
    // The cell of channel row r: x 14 to width - 5, y 32 + 25 r, 21 high.
    QRect cellRect(int row) const;
    QRect menuZone() const;
    QRect plusZone() const;
    int hover() const { return hover_; }
    // The step menu while it is open (it deletes itself on close).
    QMenu* stepMenu() const { return menu_; }

    QLabel* timeLabel() const { return label_; }
    varnet_checkbox* minCheck() const { return minCheck_; }
    varnet_checkbox* maxCheck() const { return maxCheck_; }
    VelTimeEdit* minEdit() const { return minEdit_; }
    VelTimeEdit* maxEdit() const { return maxEdit_; }

    static const QColor frame_grey;
    static const QColor body_white;
    static const QColor plus_hover;
    static const QColor invalid_red;

signals:
    void deleteStep(int trig_index);
    void appendStep();
    void appendStep(vnt::step_t new_step);
    void insertStep(vnt::step_t new_step, int trig_index);
    void moveStep(int trig_index_src, int trig_index_trg);
    void startMoveAction(int trig_index);
    void resizeFor(VarnetStepWidget* widget, QSize size);
    void needRefreshUiAfter(int);
    void showItemAddAt(QPoint, VarnetStepWidget*);
    void hideItemAdd();

public slots:
    void refreshUIafter(int idx);

private slots:
    void onDeleteStep();
    void onAddStepBefore();
    void onAddStepAfter();
    void onAddDelayBefore();
    void onAddDelayAfter();
    void onCheckMinClicked(bool checked);
    void onCheckMaxClicked(bool checked);
    void onEditMinEdited(const QString&);
    void onEditMaxEdited(const QString&);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class role_t { legend, event_step, delay_step, add };

    void initUI();
    void retranslateUi();
    void applyStyle();
    role_t role() const;
    int channelRows() const;
    // The width of the column's role.
    int roleWidth() const;
    // Hover bits and hovered channel at a point of the column.
    void hitTest(const QPoint& at, int& bits, trs::ich& channel) const;
    void openStepMenu(const QPoint& global);
    void setLabelStyle(const QColor& background);
    // Both edits show the error state when both bounds apply and T min >= T max.
    bool boundsReversed() const;
    // Puts in error each bound in use that the device cannot time, and, when
    // the bounds are reversed, the edited one (both for nullptr).
    void markBounds(const VelTimeEdit* edited);
    bool compact() const;
    void placeEditors();
    void paintLegend(QPainter& painter);
    void paintMenuSymbol(QPainter& painter, bool selected);

    QLabel* label_;
    varnet_checkbox* minCheck_;
    varnet_checkbox* maxCheck_;
    VelTimeEdit* minEdit_;
    VelTimeEdit* maxEdit_;
    VarnetStepsData* data_;
    const int index_;
    QRect area_;
    int hover_ = 0;
    trs::ich hoverChannel_ = 255;
    QPen pen_;
    QPointer<QMenu> menu_;
    QString labelStyle_;
};
