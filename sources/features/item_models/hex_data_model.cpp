/*
 * Serves stored bytes to a hex view: one row per record, with its hex digits, character, channel
 * colour and samples as roles. data() answers for a single row, while cells() and bytes() walk
 * runs of records to read many rows in one go. match() adds a search for byte sequences on top of
 * the standard one.
 */
#include "features/item_models/hex_data_model.h"

#include "features/item_models/hex_items_filter.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/hex_item.h"

#include <QColor>

#include <algorithm>

namespace {

// Channels 0 to 3 have their own colour; other numbers, negative ones included, share the grey.
QColor channelColor(qint64 channel)
{
    switch (channel) {
    case 0:
        return QColor(QStringLiteral("#006EF5"));
    case 1:
        return QColor(QStringLiteral("#FFC139"));
    case 2:
        return QColor(QStringLiteral("#D80000"));
    case 3:
        return QColor(QStringLiteral("#00E700"));
    default:
        return QColor(QStringLiteral("#E7E7E7"));
    }
}

} // namespace

HexDataModel::HexDataModel(HexDatastorage* storage, QObject* parent)
    : AbstractListModel(storage, {SourceIdRole, ChannelRole, StartSampleRole, EndSampleRole},
                        std::make_shared<HexItemsFilter>(), parent)
{
    // Started once the base class is fully built; the destructor stops it before the base part
    // goes.
    startWorker();
}

HexDataModel::~HexDataModel()
{
    stopWorker();
}

QVariant HexDataModel::data(const QModelIndex& index, int role) const
{
    DataRecord item;
    if (!rowRecord(index.row(), item)) {
        return {};
    }
    const auto byte = static_cast<quint8>(item.value);
    switch (role) {
    case DataByteRole:
        return HexItem::textOf(byte, 0);
    case DataCharRole:
        return HexItem::textOf(byte, 1);
    case ChannelColorRole:
        return channelColor(item.channel);
    case ByteValueRole:
        return static_cast<int>(byte);
    default:
        return itemRoleData(item, role);
    }
}

// The size is cut to the existing rows: with 100 rows, first 95 and count 10 give min(105, 100) -
// 95 = 5 cells. A start past the end gives none.
QVector<HexDataModel::Cell> HexDataModel::cells(int first, int count) const
{
    first = std::max(first, 0);
    // A row whose record is gone keeps the zero cell.
    QVector<Cell> cells(std::max(std::min(first + std::max(count, 0), rowCount()) - first, 0));
    Cell* const cell = cells.data();
    // A run covers consecutive rows beginning at row, so its item k belongs in cell row - first +
    // k.
    visitRowRecords(first, cells.size(), [cell, first](int row, const RecordChunks::Run& run) {
        for (int k = 0; k < run.size(); ++k) {
            Cell& c = cell[row - first + k];
            c.value = run.value(k);
            c.channel = run.channel(k);
            run.samples(k, c.startSample, c.endSample);
        }
    });
    return cells;
}

QByteArray HexDataModel::bytes(int first, int count) const
{
    first = std::max(first, 0);
    QByteArray bytes(std::max(std::min(first + std::max(count, 0), rowCount()) - first, 0), '\0');
    char* const byte = bytes.data();
    // Rows that no run covers keep the '\0' they were filled with.
    visitRowRecords(first, bytes.size(), [byte, first](int row, const RecordChunks::Run& run) {
        run.copyValues(byte + row - first);
    });
    return bytes;
}

QHash<int, QByteArray> HexDataModel::roleNames() const
{
    QHash<int, QByteArray> names = itemRoleNames();
    names.insert(DataByteRole, "databyte");
    names.insert(DataCharRole, "datachar");
    names.insert(ChannelColorRole, "channelcolor");
    return names;
}

// The byte search reads neither hits nor flags: it returns at most one index and does not wrap to
// the top.
QModelIndexList HexDataModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                    Qt::MatchFlags flags) const
{
    if (role != ByteValueRole) {
        return AbstractListModel::match(start, role, value, hits, flags);
    }
    const QString text = value.toString().toLower();
    QStringList pieces;
    // "a1b" becomes "a1" and "b"; the last piece then matches bytes b0 to bf.
    for (int i = 0; i < text.size(); i += 2) {
        pieces.append(text.mid(i, 2));
    }
    const int rows = rowCount();
    // An invalid start index has row -1, so the search begins at row 0.
    const int firstRow = std::max(start.row(), 0);
    if (pieces.isEmpty()) {
        return firstRow < rows ? QModelIndexList{index(firstRow, 0)} : QModelIndexList{};
    }
    const auto pieceMatches = [this](const QString& piece, int row) {
        DataRecord item;
        if (!rowRecord(row, item)) {
            return false;
        }
        const QString digits = HexItem::textOf(static_cast<quint8>(item.value), 0);
        return piece.size() == 2 ? piece == digits : piece == digits.left(1);
    };
    // The bound keeps the whole sequence within the rows: 3 pieces in 5 rows are tried at rows 0
    // to 2.
    for (int row = firstRow; row + pieces.size() <= rows; ++row) {
        bool all = true;
        for (int i = 0; i < pieces.size() && all; ++i) {
            all = pieceMatches(pieces.at(i), row + i);
        }
        if (all) {
            return {index(row, 0)};
        }
    }
    return {};
}
