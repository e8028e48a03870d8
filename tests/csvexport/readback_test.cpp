#include "csv_fixture.h"

#include "common/csv_records.h"
#include "features/views_storage/raw_datastorage.h"

using namespace csv_test;

namespace {

// Texts a channel name, a decoder name or a decoded content may hold: each
// tries to start a formula where a spreadsheet splitting on the file's
// separator, or on the other of "," and ";", starts a field.
const char* const hostile[] = {
    "CLK,=cmd|' /C calc'!A0,",
    "a =b",
    "x;+1+cmd|' /C calc'!A0",
    "y\t-2+3",
    "z,@SUM(1)",
    "\"=q",
    "a,\"=x",
    "=plain",
    "-x",
    "+5,=1",
    "a;\t=b",
    "a,\"\";=x",
    " @lead",
    "k, ,=two",
    "w,-5",
};

// Texts whose line break holds a formula behind it: quoted, they stay one
// field for a spreadsheet reading with the file's separator.
const char* const broken_lines[] = {"p\n=q", "t\r\n=u", "v\r-w"};

const char* const separators[] = {";", ",", "Tabulation", "Space"};

char separatorChar(const char* setting)
{
    return csv_cells::separatorText(QString::fromLatin1(setting)).toLatin1().at(0);
}

// The separators a spreadsheet may read the file with: its own, and those
// of "," and ";" it was not written with.
std::vector<char> readers(const char* written)
{
    const char own = separatorChar(written);
    std::vector<char> list{own};
    for (const char other : {',', ';'}) {
        if (other != own)
            list.push_back(other);
    }
    return list;
}

class Readback : public CsvExportTest
{
protected:
    void SetUp() override
    {
        CsvExportTest::SetUp();
        start_all(0);
        add(0, {{5, 1}});
        end_all(100);
    }

    QByteArray run_channels(const QStringList& names, const QString& separator)
    {
        QList<CsvChannelsIterator*> list;
        for (int i = 0; i < names.size(); ++i)
            list << channel(static_cast<std::uint64_t>(i), names.at(i));
        return run([&](const QString& file) {
            return thread.launchExport(workspace.get(), list, file, -1, -1, separator, true);
        });
    }

    QByteArray run_decoded(const QList<quint64>& ids, const QString& separator)
    {
        return run([&](const QString& file) {
            return thread.launchExport(workspace.get(), file, ids, -1, -1, separator, true);
        });
    }

    template <typename Launch>
    QByteArray run(Launch launch)
    {
        const QString file = path(QStringLiteral("readback.csv"));
        QFile::remove(file);
        Outcome outcome(thread);
        EXPECT_TRUE(launch(file));
        EXPECT_EQ(outcome.wait(), Outcome::finished) << outcome.errorText().toStdString();
        return read(file);
    }

    // Every field of `bytes`, read with each separator of `with`. A tab the
    // file's own separator puts at a field's start is no text of a cell: what
    // follows it is judged.
    static void expectNoFormula(const QByteArray& bytes, const char* written, const std::vector<char>& with)
    {
        for (const char reader : with) {
            for (const auto& record : csv_records::read(bytes, reader)) {
                for (QByteArray field : record) {
                    if (separatorChar(written) == '\t') {
                        while (field.startsWith('\t'))
                            field.remove(0, 1);
                    }
                    EXPECT_FALSE(csv_records::startsFormula(field))
                        << "written with [" << written << "], read with [" << reader << "]: field ["
                        << field.toStdString() << "]";
                }
            }
        }
    }

    // The texts as channel names, as decoder names and as the raw items of
    // each decoder, exported with each separator; every field read with the
    // file's separator, and with `others` the other of "," and ";" too.
    void expectNoFormulaInExports(const std::vector<const char*>& texts, bool others)
    {
        QStringList names;
        for (const char* text : texts)
            names << QString::fromUtf8(text);
        ASSERT_LE(static_cast<std::uint64_t>(names.size()), channels());
        QList<quint64> ids;
        qint64 sample = 1;
        for (const char* text : texts) {
            const auto decoder = add_decoder(QString::fromUtf8(text));
            ids << decoder->get_id();
            for (const char* content : texts)
                device().get_raw_storage().append(decoder->get_id(), 0, sample, sample + 1,
                                                  QString::fromUtf8(content));
            ++sample;
        }
        for (const char* written : separators) {
            const std::vector<char> with =
                others ? readers(written) : std::vector<char>{separatorChar(written)};
            expectNoFormula(run_channels(names, QString::fromLatin1(written)), written, with);
            expectNoFormula(run_decoded(ids, QString::fromLatin1(written)), written, with);
        }
    }

    ExportToCsvThread thread{nullptr};
};

// Whatever separator the export used, a spreadsheet that splits on it or on
// the other of "," and ";" reads no cell from a channel name, a decoder name
// or a decoded content that starts a formula.
TEST_F(Readback, NoFieldStartsAFormulaWithTheFilesOrTheOtherListSeparator)
{
    expectNoFormulaInExports(std::vector<const char*>(std::begin(hostile), std::end(hostile)), true);
    expectNoFormulaInExports(std::vector<const char*>(std::begin(broken_lines), std::end(broken_lines)),
                             false);
}

// Read with the separator it was written with, a text comes back as it was,
// a text that is a number as that number, and a guarded one with its "'"
// only where a formula would start: before the text, or after a "," or ";"
// at which a spreadsheet splitting on it would start one.
TEST_F(Readback, TextsComeBackAsWrittenButForTheirDocumentedQuote)
{
    const csv_records::text_back rows[] = {
        {"CH A1", {}},
        {"Start bit", {}},
        {"0x5A", {}},
        {"a=b", {}},
        {"-12", {}},
        {"+3.5", {}},
        {"-1,5", {}},
        {"-2e-3", {}},
        {"Temp -5", {}},
        {"ADDR + W", {}},
        {"x @y", {}},
        {"Read -> 0x12", {}},
        {"+1,", {}},
        {"ends with,", {}},
        {"ends with;", {}},
        {"ends with ", {}},
        {"ends with\n", {}},
        {"ends with\r", {}},
        {"say \"hi\"", {}},
        {"a,-5,b", {}},
        {"=SUM(A1:A9)", {"'=SUM(A1:A9)", "'=SUM(A1:A9)", "'=SUM(A1:A9)", "'=SUM(A1:A9)"}},
        {"@cmd", {"'@cmd", "'@cmd", "'@cmd", "'@cmd"}},
        {"a,-5", {"a,'-5", nullptr, "a,'-5", "a,'-5"}},
        {"a;=b", {nullptr, "a;'=b", "a;'=b", "a;'=b"}},
        {"+5,=1", {"'+5,'=1", "'+5,=1", "'+5,'=1", "'+5,'=1"}},
    };
    const auto decoder = add_decoder(QStringLiteral("UART CH1"));
    qint64 sample = 1;
    for (const csv_records::text_back& r : rows) {
        device().get_raw_storage().append(decoder->get_id(), 0, sample, sample + 1,
                                          QString::fromUtf8(r.text));
        ++sample;
    }
    for (std::size_t s = 0; s < std::size(separators); ++s) {
        const char* written = separators[s];
        const auto records = csv_records::read(run_decoded({decoder->get_id()}, QString::fromLatin1(written)),
                                               separatorChar(written));
        ASSERT_EQ(records.size(), std::size(rows) + 1) << written;
        EXPECT_EQ(records[0].at(1), QByteArray("UART CH1")) << written;
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            ASSERT_GE(records[i + 1].size(), 2u) << written;
            EXPECT_EQ(records[i + 1].at(1), QByteArray(rows[i].with(s)))
                << "text [" << rows[i].text << "] written with [" << written << "]";
        }
    }
}

} // namespace
