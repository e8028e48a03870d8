// The annotations stream (markers, trigger and log marker ids, time blocks)
// read into annotations over two channels of transitions.

#include "features/annotations/manager.h"
#include "features/extended_channels/vac_manager.h"
#include "features/trs/manager.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <QByteArray>
#include <QDataStream>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// The time blocks log every block they cannot compute; millions of lines
// would only slow the run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The transitions are built once (they run a watcher thread); the
    // annotations each time, so the time blocks' workers have ended (their
    // destructor joins them) before the leak check looks.
    static vel::semaphore ready(1, 0);
    static trs::manager transitions(2, &ready);
    static vac::manager analog_channels;
    annotations::manager annotations(transitions, analog_channels);

    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QDataStream stream(bytes);
    try {
        annotations.load(stream);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
