// Painting the script log's terminal over documents of 1,000 to 1,000,000
// rows (the store's cap), scrolled to the top and to the end. A paint seeks
// once and then steps one row per visible row, so its time must not grow
// with the number of rows. One iteration is one full repaint of a 640 x 400
// viewport (offscreen).

#include "highlevel/mainwindow/logview/terminal_log.h"
#include "highlevel/mainwindow/logview/terminallog/terminal_log_document.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

TerminalLogDocument& document_of(qint64 rows)
{
    static std::map<qint64, std::unique_ptr<TerminalLogDocument>> documents;
    std::unique_ptr<TerminalLogDocument>& doc = documents[rows];
    if (!doc) {
        doc = std::make_unique<TerminalLogDocument>();
        doc->set_follow_newest(false);
        for (qint64 i = 0; i < rows; ++i) {
            const source_t level =
                i % 10 == 0 ? SRC_WARNING_MSG : (i % 25 == 0 ? SRC_CRITICAL_MSG : SRC_DEBUG_MSG);
            // Rows of one width everywhere: only the row count differs.
            doc->append_row(TerminalLogDataRow(
                QStringLiteral("[SPI] frame %1: 0x3A 0x7F ack").arg(i, 7, 10, QLatin1Char('0')), level,
                i % 3 == 0 ? i * 10 : -1));
        }
        doc->stop();
        doc->wait();
    }
    return *doc;
}

void BM_TerminalPaint(benchmark::State& state)
{
    const qint64 rows = state.range(0);
    const bool at_end = state.range(1) != 0;
    TerminalLogDocument& doc = document_of(rows);
    TerminalLog view(nullptr);
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(14);
    view.setFont(font);
    view.resize(640, 400);
    view.show();
    QCoreApplication::processEvents();
    view.setDocument(&doc);
    view.adjust();
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(at_end ? bar->maximum() : 0);
    for (auto _ : state)
        view.viewport()->repaint();
    state.counters["rows_painted"] = view.paintedRows();
    state.SetLabel(at_end ? "end" : "top");
    view.setDocument(nullptr);
}

} // namespace

BENCHMARK(BM_TerminalPaint)->ArgsProduct({{1000, 100000, 1000000}, {0, 1}})->Unit(benchmark::kMicrosecond);
