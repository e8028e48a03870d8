#pragma once

#include "features/item_models/base_model_action.h"
#include "features/scripting/core/script_id.h"
#include "features/views_storage/data_record.h"

#include <QObject>
#include <QVector>

#include <functional>

class BaseDataModel;
class BaseDataStorage;

// Lives on its model's worker thread. Every 100 ms it turns the items the
// storage pushed to the model into one batch of model actions, and the
// storage's clears into clear actions, and hands them to the model. When
// the model's filter changes it filters the storage again and hands the
// rows over in shares, one batch each, before anything else.
class BaseDataModelHelper : public QObject
{
    Q_OBJECT

public:
    // Built on the model's thread, before it is moved to the worker.
    // Registers the model as a listener of the storage.
    BaseDataModelHelper(BaseDataModel* model, BaseDataStorage* storage);
    ~BaseDataModelHelper() override;

    // Sends the queued clear actions as a batch of their own; false when
    // there are none. Pending items stay for a later cycle.
    bool flushPendingActions();

    const BaseModelActions& queuedActions() const { return m_queuedActions; }

    // Ends the storage's queued signals to this helper; called from the
    // model's thread before the worker thread ends and deletes it.
    void detachFromStorage();

public slots:
    void calculateDataChanges();

signals:
    void commitDataChanges(BaseModelActions actions);

protected:
    // The model's actions for the items appended since the last cycle, in
    // append order. Runs with the model mutex held.
    virtual void computeActions(const QVector<DataRecord>& items, BaseModelActions& actions) = 0;
    // The rows the model's current filter keeps of the storage, in display
    // order, as the actions (shares) to send one per batch. Runs without the
    // model mutex; false when the model asked for a newer refilter meanwhile
    // (then nothing is sent). A helper of a model without rows has none.
    virtual bool computeRefilter(quint64 generation, BaseModelActions& shares);
    // Whether the model still wants that refilter: a computation checks it
    // between its steps.
    bool refilterWanted(quint64 generation) const;
    // Reads the storage up to its current count a slice at a time, so neither
    // a whole copy of it is made nor are appends held up for long, handing
    // each slice over; the records appended later reach the rows as new
    // items. Sets last to the last index read (-1 for none); false when that
    // refilter is no longer wanted.
    bool readSlices(quint64 generation, const std::function<void(const QVector<DataRecord>&)>& take,
                    qint64& last) const;

    BaseDataModel* model() const { return m_model; }
    BaseDataStorage* storage() const { return m_storage; }

private slots:
    void onStorageClear(qint64 id);
    void onSourceIdClear(script::id sourceId, qint64 id);

private:
    // Sends the next share of the refilter the model wants, computing it
    // first when it is new; false when there is none to send.
    bool sendRefilterShare();
    void send(const BaseModelActions& actions);

    BaseDataModel* m_model;
    BaseDataStorage* m_storage;
    BaseModelActions m_queuedActions;
    // The batch sent last, held until the model has applied it.
    BaseModelActions m_sentActions;
    // The items taken from the model's listener in a cycle, emptied after it
    // with its room kept: it becomes the listener's pending list at the next
    // take, so that list does not grow afresh (and fault its memory in)
    // every cycle. A cycle that takes nothing gives the room back.
    QVector<DataRecord> m_taken;
    // The refilter computed last and its shares not sent yet.
    quint64 m_refilterGeneration = 0;
    BaseModelActions m_refilterShares;
};
