#pragma once

// The multi-step trigger sequence being edited: the ordered steps (event
// steps and the delay steps between them) and the channels the editor shows
// with their colours and labels. Every view of the sequence reads this one
// object. Changing operations emit report(), also when they refuse.
//
// Channel numbers are trigger channel numbers (varnet_channels.h); the
// editor reads and writes the conditions of channels 0 to 63 only.

#include "features/trs/ich.h"
#include "features/varnet/vnt_step.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <vector>

class Workspace;
class vnt_clock;

class VarnetStepsData : public QObject
{
    Q_OBJECT

public:
    using color_pair = QPair<QColor, QColor>;

    explicit VarnetStepsData(QObject* parent);

    // Loads the steps of the slot's trigger settings and the channels of the
    // workspace; a null workspace gives an empty model.
    void initialize(Workspace* workspace, int num_trig);

    int stepCount() const { return static_cast<int>(steps_.size()); }
    int channelCount() const { return channels_.size(); }
    bool isStateMode() const { return stateMode_; }

    std::vector<vnt::step_t> getSteps() const { return steps_; }
    void setSteps(const std::vector<vnt::step_t>& steps);
    void clearSteps();
    void setChannels(const QList<trs::ich>& channels, const QList<color_pair>& colours,
                     const QStringList& labels);

    // A default step (an empty event step) for an index out of range.
    vnt::step_t getStep(int index) const;
    int appendStep(const vnt::step_t& step);
    // Appends the step that follows the last one: its levels kept, each edge
    // turned into the level it leaves, no time bounds.
    int appendStep();
    bool insertStep(const vnt::step_t& step, int index);
    bool removeStep(int index);
    bool moveStep(int from, int to);
    bool isDelayStep(int index) const;

    bool setTmin(int index, float seconds);
    bool setTmax(int index, float seconds);
    bool setNoMin(int index, bool off);
    bool setNoMax(int index, bool off);
    // An edge code clears the other edges of the step first.
    bool setEvent(int index, std::uint8_t code, trs::ich channel);
    // none -> high -> low -> rising -> falling -> none.
    bool nextTrigEvent(int index, trs::ich channel);

    trs::ich channelAt(int row) const;
    int channelIndex(trs::ich channel) const;
    QString channelLabel(trs::ich channel) const;
    color_pair channelColors(trs::ich channel) const;
    // First listed channel holding a change, edge or pulse; 65535 for none.
    trs::ich edgeChannel(int index) const;

    bool isStepValid(int index) const;
    bool areStepsValid() const;
    QString stepError(int index) const;
    // False for a time the slot's trigger engine cannot count (always true
    // without a workspace). A delay step with such a bound in use is invalid.
    bool canTime(double seconds) const;

    static vnt::step_t newEventStep();
    static vnt::step_t newDelayStep();

signals:
    void report();

private:
    bool inRange(int index) const { return index >= 0 && index < stepCount(); }
    int edgeCount(int index) const;
    bool boundsCountable(const vnt::step_t& step) const;
    const vnt_clock* clock() const;

    QList<trs::ich> channels_;
    QList<color_pair> colours_;
    QStringList labels_;
    std::vector<vnt::step_t> steps_;
    bool stateMode_ = false;
    // Guarded: the editor may outlive the workspace it was opened on.
    QPointer<Workspace> workspace_;
    int slot_ = 0;
};
