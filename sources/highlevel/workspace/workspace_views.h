#pragma once

// The data-view part of a workspace: the item models of the packet, hex and
// raw views over the device part's decoded-data stores, each view's settings
// record, at most one change signal per view every 100 ms, and the views
// section of the workspace file.

#include "global/workspace_settings/view_sets.h"

#include <QModelIndex>
#include <QMutex>
#include <QObject>
#include <QTimer>

class HexDataModel;
class PacketTreeModel;
class QDataStream;
class RawDataModel;
class Workspace;

class Workspace_Views : public QObject
{
    Q_OBJECT

public:
    static constexpr qint32 section_version = 0;
    static constexpr int change_period_ms = 100;

    Workspace_Views(Workspace* workspace, QObject* parent);
    ~Workspace_Views() override;
    Workspace_Views(const Workspace_Views&) = delete;
    Workspace_Views& operator=(const Workspace_Views&) = delete;

    // Builds the three models over the device part's stores and starts the
    // change timers. Run again (a workspace load does), it keeps the models
    // and their connections and only starts a new period with clear flags.
    void init_models();

    // Null until init_models ran.
    PacketTreeModel* get_packet_model() const { return packet_model_; }
    HexDataModel* get_hex_model() const { return hex_model_; }
    RawDataModel* get_raw_model() const { return raw_model_; }

    RawViewSet get_raw_settings() const;
    PacketViewSet get_packet_settings() const;
    HexViewSet get_hex_settings() const;
    void set_raw_settings(const RawViewSet& set);
    void set_packet_settings(const PacketViewSet& set);
    void set_hex_settings(const HexViewSet& set);

    QDataStream& export_class(QDataStream& stream) const;
    // A record of a version its reader does not know throws
    // std::runtime_error; a section of another version marks the stream
    // corrupt. The records change only when all three were read.
    QDataStream& import_class(QDataStream& stream);

signals:
    void updateViews();
    void refilterNeeded();
    void packetModelChanged();
    void hexModelChanged();
    void rawModelChanged();

public slots:
    void onSignalChanged(bool changed);
    void onSignalChanged();
    void onAnnotationChanged();
    void onPacketModelDataChanged(const QModelIndex& parent, int first, int last);
    void packet_model_change_timeout();
    bool get_and_reset_packet_model_changed();
    void onHexModelDataChanged(const QModelIndex& parent, int first, int last);
    void hex_model_change_timeout();
    bool get_and_reset_hex_model_changed();
    void onRawModelDataChanged(const QModelIndex& parent, int first, int last);
    void raw_model_change_timeout();
    bool get_and_reset_raw_model_changed();

private:
    void set_flag(bool& flag);
    bool take_flag(bool& flag);

    Workspace* workspace_;
    // Guards the records and the changed flags.
    mutable QMutex mutex_;
    PacketTreeModel* packet_model_ = nullptr;
    HexDataModel* hex_model_ = nullptr;
    RawDataModel* raw_model_ = nullptr;
    RawViewSet raw_settings_;
    PacketViewSet packet_settings_;
    HexViewSet hex_settings_;
    QTimer packet_timer_;
    bool packet_changed_ = false;
    QTimer hex_timer_;
    bool hex_changed_ = false;
    QTimer raw_timer_;
    bool raw_changed_ = false;
};

QDataStream& operator<<(QDataStream& stream, const Workspace_Views& views);
QDataStream& operator>>(QDataStream& stream, Workspace_Views& views);
