#include "csv_fixture.h"

#include "features/views_storage/raw_datastorage.h"

#include <QRegularExpression>

using namespace csv_test;

namespace {

// An RFC 4180 reader that splits on `separator`: a field that starts with a
// quote runs to its closing quote (a doubled one stands for one), anything
// after it up to the separator is kept as it is, as spreadsheets do; a quote
// inside an unquoted field is an ordinary character; a line break outside
// quotes ends the record (CR, LF or CRLF).
std::vector<std::vector<QByteArray>> readBack(const QByteArray& data, char separator)
{
    std::vector<std::vector<QByteArray>> records;
    std::vector<QByteArray> fields;
    QByteArray field;
    int i = 0;
    const int n = data.size();
    bool atFieldStart = true;
    auto endField = [&] {
        fields.push_back(field);
        field.clear();
        atFieldStart = true;
    };
    while (i < n) {
        const char c = data.at(i);
        if (atFieldStart && c == '"') {
            atFieldStart = false;
            ++i;
            while (i < n) {
                if (data.at(i) == '"') {
                    if (i + 1 < n && data.at(i + 1) == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += data.at(i++);
            }
            continue;
        }
        atFieldStart = false;
        if (c == separator) {
            endField();
            ++i;
        } else if (c == '\n' || c == '\r') {
            endField();
            records.push_back(fields);
            fields.clear();
            i += (c == '\r' && i + 1 < n && data.at(i + 1) == '\n') ? 2 : 1;
        } else {
            field += c;
            ++i;
        }
    }
    if (!field.isEmpty() || !fields.empty()) {
        endField();
        records.push_back(fields);
    }
    return records;
}

// A number as the export writes one (a time, with either decimal mark, or a
// level) or as a text that is a plain number.
bool isNumber(const QByteArray& field)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    return number.match(QString::fromUtf8(field)).hasMatch();
}

bool startsFormula(const QByteArray& field)
{
    if (field.isEmpty())
        return false;
    const char c = field.at(0);
    return (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r') && !isNumber(field);
}

// Texts a channel name, a decoder name or a decoded content may hold: each
// tries to start a formula where some reader starts a field.
const char* const hostile[] = {
    "CLK,=cmd|' /C calc'!A0,",
    "a =b",
    "x;+1+cmd|' /C calc'!A0",
    "y\t-2+3",
    "z,@SUM(1)",
    "\"=q",
    "a,\"=x",
    "p\n=q",
    "t\r\n=u",
    "v\r-w",
    "=plain",
    "-x",
    "+5,=1",
    "a;\t=b",
    "a,\"\";=x",
    " @lead",
    "k, ,=two",
};

// Texts that must come back unchanged with the separator they were written
// with: ordinary names and contents, and numbers, which stay numbers.
const char* const ordinary[] = {"CH A1", "Start bit", "0x5A", "a=b", "-12", "+3.5", "-1,5", "-2e-3"};

const char* const separators[] = {";", ",", "Tabulation", "Space"};

char separatorChar(const char* setting)
{
    return csv_cells::separatorText(QString::fromLatin1(setting)).toLatin1().at(0);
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

    // Every field of `bytes`, read with each of the four separators.
    static void expectNoFormula(const QByteArray& bytes, const char* written)
    {
        for (const char* reader : separators) {
            for (const auto& record : readBack(bytes, separatorChar(reader))) {
                for (const QByteArray& field : record)
                    EXPECT_FALSE(startsFormula(field))
                        << "written with [" << written << "], read with [" << reader << "]: field ["
                        << field.toStdString() << "]";
            }
        }
    }

    ExportToCsvThread thread{nullptr};
};

// Whatever separator the export used and whatever separator a spreadsheet
// splits on, no cell it reads from a channel name, a decoder name or a
// decoded content starts a formula.
TEST_F(Readback, NoFieldStartsAFormulaWithAnySeparator)
{
    QStringList names;
    for (const char* text : hostile)
        names << QString::fromUtf8(text);
    std::vector<std::shared_ptr<script::decoder>> decoders;
    qint64 sample = 1;
    for (const char* text : hostile) {
        decoders.push_back(add_decoder(QString::fromUtf8(text)));
        for (const char* content : hostile)
            device().get_raw_storage().append(decoders.back()->get_id(), 0, sample, sample + 1,
                                              QString::fromUtf8(content));
        ++sample;
    }
    QList<quint64> ids;
    for (const auto& decoder : decoders)
        ids << decoder->get_id();
    ASSERT_LE(static_cast<std::uint64_t>(names.size()), channels());
    for (const char* written : separators) {
        expectNoFormula(run_channels(names, QString::fromLatin1(written)), written);
        expectNoFormula(run_decoded(ids, QString::fromLatin1(written)), written);
    }
}

// With the separator it was written with, an ordinary text comes back as it
// was, and a text that is a number stays that number.
TEST_F(Readback, OrdinaryTextsAndNumbersComeBackUnchanged)
{
    const auto decoder = add_decoder(QStringLiteral("UART CH1"));
    qint64 sample = 1;
    for (const char* text : ordinary) {
        device().get_raw_storage().append(decoder->get_id(), 0, sample, sample + 1, QString::fromUtf8(text));
        ++sample;
    }
    for (const char* written : separators) {
        const auto records =
            readBack(run_decoded({decoder->get_id()}, QString::fromLatin1(written)), separatorChar(written));
        ASSERT_EQ(records.size(), std::size(ordinary) + 1) << written;
        EXPECT_EQ(records[0].at(1), QByteArray("UART CH1")) << written;
        for (std::size_t i = 0; i < std::size(ordinary); ++i) {
            ASSERT_GE(records[i + 1].size(), 2u) << written;
            EXPECT_EQ(records[i + 1].at(1), QByteArray(ordinary[i])) << written;
        }
    }
}

} // namespace
