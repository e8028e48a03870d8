#pragma once

#include "features/scripting/core/script_id.h"

#include <QHash>
#include <QtGlobal>

// The scripts whose items a storage cleared, each with the index of the last
// item appended before its clear. A model applies a clear after the storage
// made it, and may meanwhile have received the items of the script's next
// run (through a refilter or an insert computed before the clear reached
// its helper): those have higher indexes and stay.
class SourceClears
{
public:
    // A later clear of the same script reaches further.
    void add(script::id source, qint64 lastIndex)
    {
        const auto found = m_lastIndex.constFind(source);
        if (found == m_lastIndex.constEnd() || *found < lastIndex)
            m_lastIndex.insert(source, lastIndex);
    }
    void add(const SourceClears& other)
    {
        for (auto it = other.m_lastIndex.constBegin(); it != other.m_lastIndex.constEnd(); ++it)
            add(it.key(), it.value());
    }
    bool isEmpty() const { return m_lastIndex.isEmpty(); }
    void clear() { m_lastIndex.clear(); }
    // Whether the item of that source and storage index was cleared.
    bool clears(script::id source, qint64 index) const
    {
        const auto found = m_lastIndex.constFind(source);
        return found != m_lastIndex.constEnd() && index <= *found;
    }

private:
    QHash<script::id, qint64> m_lastIndex;
};
