// The reader of workspace files (current and version-2.0 containers) fed
// into a bare workspace; whatever it accepted must be writable again.

#include "fuzz/fuzz_check.h"
#include "fuzz/workspace/workspace_fuzz_env.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_file.h"
#include "tests/common/lsan_suppressions.h"

#include "hw/device_identification.h"
#include "hw/exception.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static workspace_fuzz::environment env(*argc, *argv);
    // Every refused record logs; millions of lines would only slow the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

namespace {

// The device parts of VT7G, PA2, RM5x and PE6 reserve their capture rings
// (beyond the fuzzer's allocation limit) whatever the file holds: current
// files naming them are left to the tests, and their configuration readers
// have targets of their own. KT and RM3x parts are small.
bool names_a_large_device(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t serial_at = 8 + 4 + 4 + 4 + 8;
    if (size < serial_at) {
        return false;
    }
    const std::string serial(reinterpret_cast<const char*>(data) + serial_at,
                             std::min<std::size_t>(size - serial_at, 16));
    try {
        const hw::device_t type = hw::get_device_type(serial);
        return type != hw::device_t::kt && type != hw::device_t::rm3x;
    } catch (const hw::exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (names_a_large_device(data, size)) {
        return 0;
    }
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    workspace_file::prepare(in);

    Workspace workspace(nullptr);
    bool ok = false;
    try {
        workspace.loadFromStream(in, ok);
    } catch (const std::exception&) {
        return 0;
    }
    if (ok) {
        QByteArray written;
        QBuffer out_buffer(&written);
        out_buffer.open(QIODevice::WriteOnly);
        QDataStream out(&out_buffer);
        workspace_file::prepare(out);
        out << workspace;
        ZELVARO_FUZZ_CHECK(out.status() == QDataStream::Ok);
    }
    return 0;
}
