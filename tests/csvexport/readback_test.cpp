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

const char* const separators[] = {";", ",", "Tabulation", "Space"};

// A text with line breaks, and what a spreadsheet reading the file with its
// own separator gets back, with each separator in the popup's order.
struct break_case
{
    QByteArray text;
    QByteArray back[std::size(separators)];
};

// Quoted, a text with a line break stays one field for a spreadsheet that
// reads with the file's separator; one that reads with the other of "," and
// ";" is outside those quotes, and its next record starts after the break.
std::vector<break_case> line_break_cases()
{
    std::vector<break_case> cases;
    const auto same = [](const QByteArray& text, const QByteArray& back) {
        return break_case{text, {back, back, back, back}};
    };
    for (const char* line_break : {"\n", "\r\n", "\r"}) {
        for (const char* lead : {"=", "@", "+", "-", "\t"})
            cases.push_back(same(QByteArray("p") + line_break + lead + "q",
                                 QByteArray("p") + line_break + '\'' + lead + "q"));
    }
    // A number up to the reader's separator is no formula: "," ends "-5"
    // there in a file of ";"; ";" does not in a file of ",".
    cases.push_back({"a\n-5,b", {"a\n-5,b", "a\n'-5,b", "a\n'-5,b", "a\n'-5,b"}});
    // Only where the formula starts: after the second break, after the LF of
    // a CRLF that follows a ",".
    cases.push_back(same("a\n\n=b", "a\n\n'=b"));
    cases.push_back(same("a,\r\n=b", "a,\r\n'=b"));
    // Nothing before plain text, a number or the end.
    cases.push_back(same("a\nb", "a\nb"));
    cases.push_back(same("x\r\n12", "x\r\n12"));
    cases.push_back(same("ends\r\n", "ends\r\n"));
    return cases;
}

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
    void expectNoFormulaInExports(const QList<QByteArray>& texts)
    {
        QStringList names;
        for (const QByteArray& text : texts)
            names << QString::fromUtf8(text);
        ASSERT_LE(static_cast<std::uint64_t>(names.size()), channels());
        QList<quint64> ids;
        qint64 sample = 1;
        for (const QString& name : names) {
            const auto decoder = add_decoder(name);
            ids << decoder->get_id();
            for (const QString& content : names)
                device().get_raw_storage().append(decoder->get_id(), 0, sample, sample + 1, content);
            ++sample;
        }
        for (const char* written : separators) {
            expectNoFormula(run_channels(names, QString::fromLatin1(written)), written, readers(written));
            expectNoFormula(run_decoded(ids, QString::fromLatin1(written)), written, readers(written));
        }
    }

    ExportToCsvThread thread{nullptr};
};

// Whatever separator the export used, a spreadsheet that splits on it or on
// the other of "," and ";" reads no cell from a channel name, a decoder name
// or a decoded content that starts a formula.
TEST_F(Readback, NoFieldStartsAFormulaWithTheFilesOrTheOtherListSeparator)
{
    QList<QByteArray> texts;
    for (const char* text : hostile)
        texts << QByteArray(text);
    for (const break_case& c : line_break_cases())
        texts << c.text;
    expectNoFormulaInExports(texts);
}

// A text with a line break, exported with each separator: read with the
// file's separator it comes back as written but for a "'" after a break
// where a spreadsheet reading with the other of "," and ";" would start a
// formula, and such a spreadsheet reads no field that starts one.
TEST_F(Readback, ALineBreakIsGuardedAsTheOtherListSeparatorIs)
{
    const std::vector<break_case> cases = line_break_cases();
    const auto decoder = add_decoder(QStringLiteral("UART CH1"));
    qint64 sample = 1;
    for (const break_case& c : cases) {
        device().get_raw_storage().append(decoder->get_id(), 0, sample, sample + 1,
                                          QString::fromUtf8(c.text));
        ++sample;
    }
    for (std::size_t s = 0; s < std::size(separators); ++s) {
        const char* written = separators[s];
        const QByteArray file = run_decoded({decoder->get_id()}, QString::fromLatin1(written));
        const auto records = csv_records::read(file, separatorChar(written));
        ASSERT_EQ(records.size(), cases.size() + 1) << written;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            ASSERT_GE(records[i + 1].size(), 2u) << written;
            EXPECT_EQ(records[i + 1].at(1), cases[i].back[s])
                << "text [" << cases[i].text.toStdString() << "] written with [" << written << "]";
        }
        expectNoFormula(file, written, readers(written));
    }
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
