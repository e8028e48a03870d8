#pragma once

// A drop target that removes a dragged step, or the event of one channel of
// a step, from the multi-step sequence. Its signals fit the steps area's
// onRemoveStep and onRemoveEvent.

#include <QPushButton>

class QMimeData;

class VarnetStepTrash : public QPushButton
{
    Q_OBJECT

public:
    explicit VarnetStepTrash(QWidget* parent);

    // Whether the payload of a drag is one the trash takes.
    static bool accepts(const QMimeData* data);

signals:
    void remove_step(int index_step);
    void remove_event(int index_step, int index_event);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
