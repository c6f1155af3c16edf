// ChannelGridModel: the channel grid of the settings page (sgdList) over the edit list.
// One row per channel in list order, or one empty row while there is none; thirteen
// read-only columns titled as the grid always was. New, Edit and Delete change the list
// through the model, so that the grid and the list never part; after a loading has
// rebuilt the list, Reset shows it anew. A row is a channel by its index, never by the
// text of one of its cells. Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <optional>
#include <vector>

#include "SettingsStore.h"

namespace quillon {

class ChannelSettingsList;
struct ChannelSettings;

class ChannelGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumns = 13;
    // The column's width in the grid, in pixels.
    static int ColumnWidth(int column);

    // `channels` must outlive the model.
    explicit ChannelGridModel(ChannelSettingsList& channels, QObject* parent = nullptr);

    // The list was rebuilt by a loading; `stored` are the loaded rows' DISABLED and LOGGED
    // integers in list order, shown as they stand until the row is edited.
    void Reset(const std::vector<SettingsStore::StoredFlags>& stored);
    // Adds a channel at the end; returns its row.
    int Append(const ChannelSettings& settings);
    void Replace(int row, const ChannelSettings& settings);
    void Remove(int row);
    // The channel of grid row `row` (from 0); null for the empty row or beyond.
    const ChannelSettings* ChannelAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Titles, with the title as tooltip too (narrow columns cut their titles).
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString Text(int row, int column) const;

    ChannelSettingsList& channels_;
    // Rows the view has been told of; the list may run ahead of it while a loading
    // rebuilds it (events are handled meanwhile), until Reset.
    int shown_ = 0;
    std::vector<std::optional<SettingsStore::StoredFlags>> stored_;  // per shown row
};

}  // namespace quillon
