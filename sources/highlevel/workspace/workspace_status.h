#pragma once

// What the user sees of a workspace's device: a status code with its text,
// a detail text, the device's own message and the progress figure, all read
// afresh from the device part's status record.

#include <QMutex>
#include <QObject>
#include <QString>

#include <cstdint>

class Workspace;

class Workspace_Status : public QObject
{
    Q_OBJECT

public:
    enum code : unsigned {
        loading = 0,
        offline = 1,
        ready = 2,
        demo = 3,
        generating = 4,
        waiting_trigger = 5,
        waiting_next_trigger = 6,
        collecting = 7,
        downloading = 8,
        uploading = 9,
        configuring = 10,
        parsing = 11,
        decoding = 12,
        updating = 13,
        live = 14,
        aborting = 15,
        error = 16,
    };

    // The device part must exist.
    Workspace_Status(Workspace* workspace, QObject* parent);

    // The code of a device state; `listed` whether the devices monitor
    // lists the device.
    static unsigned code_of(std::uint8_t hw_state, bool first_stage, bool listed, bool demo);
    // The detail text of a state; `message` is the device's own message.
    static QString detail_of(std::uint8_t hw_state, const QString& message);
    static QString status_text(unsigned code);

    std::uint8_t get_hw_state() const;
    unsigned status_code() const;
    QString get_status_text() const;
    QString get_status_message() const;
    QString get_status_detail() const;
    std::uint8_t get_progress() const;
    bool is_device_connected() const;
    QString get_last_detail() const;

signals:
    void report();
    void report(Workspace* workspace);

public slots:
    void status_changed();

private:
    mutable QMutex mutex_;
    Workspace* workspace_;
    QString last_detail_;
};
