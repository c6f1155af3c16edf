/*
 * Presents the channel list as a thirteen-column read-only table whose view always sees at least
 * one row. shown_ counts the rows announced to the view, and stored_ holds one optional pair of
 * loaded flags for each such row; every mutator keeps both in step with the list. Append, Replace
 * and Remove change the list first and then signal the view. When the count moves between zero and
 * one, the placeholder row is refreshed with dataChanged instead of rows being inserted or
 * removed. Text builds each cell through ChannelAt, so the placeholder row shows only empty cells.
 */
#include "ChannelGridModel.h"

#include <algorithm>

#include "ChannelSettingsList.h"

namespace quillon {

namespace {

struct Column {
    const char* title;
    int width;
};
// Listed in column order; the index here is the column number that Text switches on, so a
// reordering must move both.
constexpr Column kGridColumns[ChannelGridModel::kColumns] = {
    {"No.", 23},          {"Description", 129},   {"Rule File", 71},         {"Scanned Location", 67},
    {"File Extension", 53}, {"Starts with", 51},  {"Ends with", 48},         {"Disabled", 63},
    {"Scan Interval", 64}, {"Log Activities", 64}, {"Database Type", 64},   {"Database Server Name", 64},
    {"Database Name", 64}};

// The settings hold their strings in the local 8-bit encoding.
QString Q(const std::string& text) { return QString::fromLocal8Bit(text); }
QString Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

int ChannelGridModel::ColumnWidth(int column) { return kGridColumns[column].width; }

ChannelGridModel::ChannelGridModel(ChannelSettingsList& channels, QObject* parent)
    : QAbstractTableModel(parent), channels_(channels) {}

void ChannelGridModel::Reset(const std::vector<SettingsStore::StoredFlags>& stored) {
    beginResetModel();
    shown_ = channels_.Count();
    // Loaded flags past the shown rows are dropped; shown rows without one are nullopt and show
    // the settings' own booleans.
    stored_.assign(static_cast<size_t>(shown_), std::nullopt);
    for (size_t i = 0; i < stored_.size() && i < stored.size(); ++i) stored_[i] = stored[i];
    endResetModel();
}

int ChannelGridModel::Append(const ChannelSettings& settings) {
    const int row = shown_;
    channels_.Add(settings);
    // Zero shown rows means the view still holds its one placeholder row, so no row is inserted.
    if (row == 0) {
        // The empty row becomes the channel's.
        shown_ = 1;
        stored_.assign(1, std::nullopt);
        emit dataChanged(index(0, 0), index(0, kColumns - 1));
        return row;
    }
    beginInsertRows(QModelIndex(), row, row);
    ++shown_;
    stored_.push_back(std::nullopt);
    endInsertRows();
    return row;
}

void ChannelGridModel::Replace(int row, const ChannelSettings& settings) {
    channels_.Replace(row, settings);
    stored_.at(static_cast<size_t>(row)).reset();  // the dialog's flags from now on
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

void ChannelGridModel::Remove(int row) {
    // With one shown row, the view keeps that row as its placeholder, so nothing is removed from
    // it.
    if (shown_ == 1) {
        // The last channel's row stays, empty.
        channels_.Delete(row);
        shown_ = 0;
        stored_.clear();
        emit dataChanged(index(0, 0), index(0, kColumns - 1));
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    channels_.Delete(row);
    --shown_;
    stored_.erase(stored_.begin() + row);
    endRemoveRows();
    // The rows below are numbered anew.
    if (row < shown_) emit dataChanged(index(row, 0), index(shown_ - 1, 0));
}

const ChannelSettings* ChannelGridModel::ChannelAt(int row) const {
    // Checked against both shown_ and the list's count, since the two can differ until Reset.
    if (row < 0 || row >= shown_ || row >= channels_.Count()) return nullptr;
    return &channels_.Items(row);
}

// Never below one: with no channel the grid still shows a single empty row.
int ChannelGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : std::max(1, shown_); }

int ChannelGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant ChannelGridModel::data(const QModelIndex& index, int role) const {
    // Only display and accessible text are answered, and Text gives both.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return QVariant();
    return Text(index.row(), index.column());
}

QVariant ChannelGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return QString(kGridColumns[section].title);
    return QVariant();
}

QString ChannelGridModel::Text(int row, int column) const {
    const ChannelSettings* c = ChannelAt(row);
    if (c == nullptr) return QString();
    // row is below shown_ here, and stored_ always has shown_ entries.
    const std::optional<SettingsStore::StoredFlags>& stored = stored_[static_cast<size_t>(row)];
    switch (column) {
        case 0: return QString::number(row + 1);
        case 1: return Q(c->Description);
        case 2: return Q(c->RuleFile);
        case 3: return Q(c->ScannedLocation);
        case 4: return Q(c->FileExt);
        case 5: return Q(c->FileNameStartsWith);
        case 6: return Q(c->FileNameEndsWith);
        // The stored integers as they stand (a stored 2 shows as "2").
        case 7: return stored ? QString::number(stored->Disabled) : Flag(c->Disabled);
        case 8: return QString::number(c->ScanInterval);
        case 9: return stored ? QString::number(stored->Logged) : Flag(c->Logged);
        case 10: return Q(c->DBType);
        case 11: return Q(c->DBServerName);
        case 12: return Q(c->DBName);
        default: return QString();
    }
}

}  // namespace quillon
