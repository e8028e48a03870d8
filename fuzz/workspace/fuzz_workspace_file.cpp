// The reader of workspace files (current and version-2.0 containers) of
// every family fed into a bare workspace; whatever it accepted must be
// writable again.

#include "fuzz/fuzz_check.h"
#include "fuzz/workspace/workspace_fuzz_env.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_file.h"
#include "tests/common/lsan_suppressions.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static workspace_fuzz::environment env(*argc, *argv);
    // Every refused record logs; millions of lines would only slow the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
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
