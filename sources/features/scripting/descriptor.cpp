/*
 * Reads a script from the user library and works out its metadata from the text, without running
 * it. Both constructors go through read_file, which loads the text, takes header values from
 * between tag pairs and tests one regular expression per capability. Later calls to get search the
 * stored text again, while has_capability looks in the list built at load time.
 */
#include "features/scripting/descriptor.h"

#include "features/scripting/source.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

namespace script {

const QString descriptor::invalid_value = QStringLiteral("INVALID SCRIPT");

namespace {

QString tag_name(descriptor::key k)
{
    switch (k) {
    case descriptor::key::name:
        return QStringLiteral("NAME");
    case descriptor::key::description:
        return QStringLiteral("DESCRIPTION");
    case descriptor::key::version:
        return QStringLiteral("VERSION");
    case descriptor::key::author_name:
        return QStringLiteral("AUTHOR_NAME");
    case descriptor::key::author_url:
        return QStringLiteral("AUTHOR_URL");
    case descriptor::key::copyright:
        return QStringLiteral("COPYRIGHT");
    case descriptor::key::license:
        return QStringLiteral("LICENSE");
    case descriptor::key::help_url:
        return QStringLiteral("HELP_URL");
    case descriptor::key::release_notes:
        return QStringLiteral("RELEASE_NOTES");
    }
    VEL_ASSERT(false);
    return QString();
}

QString callback_pattern(const char* callback)
{
    // Matches a declaration such as "function on_decode_signals (", with or without the spaces; a
    // function assigned to that name does not match.
    return QStringLiteral("function\\s*") + QLatin1String(callback) + QStringLiteral("\\s*\\(");
}

QString capability_pattern(int code)
{
    switch (static_cast<capability>(code)) {
    case capability::decoder:
        return callback_pattern("on_decode_signals");
    case capability::pattern_generator:
        return callback_pattern("on_pattern_generate");
    case capability::signal_builder:
        // No function prefix here, so the bare name counts wherever it appears in the text, even
        // in a comment.
        return QStringLiteral("on_build_signals");
    case capability::trigger:
        return callback_pattern("on_build_trigger");
    case capability::demo_builder:
        return callback_pattern("on_build_demo_signals");
    case capability::builder_object:
        return QStringLiteral("Zelvaro.BuilderObject");
    case capability::state_mode:
        return QStringLiteral("STATEMODE_SUPPORT");
    case capability::decoder_gui:
        return callback_pattern("on_eval_gui_decoder");
    case capability::trigger_gui:
        return callback_pattern("on_eval_gui_trigger");
    case capability::signal_builder_gui:
        return callback_pattern("on_eval_gui_signal_builder");
    }
    return QString();
}

// Must stay one above the highest capability code: read_file tries codes 0 to 9, and a new
// capability beyond that would not be detected.
constexpr int capability_count = 10;

} // namespace

QString descriptor::header_value(const QString& text, const QString& tag)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QStringList pieces = text.split(open);
    if (pieces.size() < 2)
        return invalid_value;
    // The piece searched ends at the next opening tag, so a tag opened twice before it is closed
    // gives invalid_value, as a missing closing tag does.
    const QStringList inner = pieces.at(1).split(QStringLiteral("</") + tag + QLatin1Char('>'));
    if (inner.size() < 2)
        return invalid_value;

    // Strips the indentation of each line but keeps the line breaks; the last trim removes the one
    // added at the end.
    const QStringList lines = inner.at(0).trimmed().split(QLatin1Char('\n'));
    QString joined;
    for (const QString& line : lines)
        joined += line.trimmed() + QLatin1Char('\n');
    return joined.trimmed();
}

descriptor::descriptor(const QString& name_of_file) : file_name(name_of_file)
{
    read_file();
}

descriptor::descriptor(const descriptor& other) : file_name(other.file_name)
{
    read_file();
}

descriptor& descriptor::operator=(const descriptor& other)
{
    if (this == &other)
        return *this;
    // Unlike copy construction, this takes the values other holds and leaves the disk alone. The
    // mutex stays with its own object.
    file_name = other.file_name;
    name = other.name;
    text = other.text;
    version = other.version;
    author_name = other.author_name;
    help_url = other.help_url;
    release_notes = other.release_notes;
    description = other.description;
    capabilities = other.capabilities;
    return *this;
}

void descriptor::read_file()
{
    text.clear();
    capabilities.clear();
    // A refused name or a file that cannot be opened leaves text empty: the header values become
    // invalid_value, name becomes the file name and no capability is found.
    const script::source src = library_source(file_name);
    if (!src.refused) {
        QFile file(src.file.filePath());
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream stream(&file);
            stream.setAutoDetectUnicode(true);
            text = stream.readAll();
        }
    }

    name = get(key::name);
    // A NAME tag pair with nothing inside gives an empty name, which is kept.
    if (name == invalid_value)
        name = file_name;
    version = get(key::version);
    author_name = get(key::author_name);
    help_url = get(key::help_url);
    release_notes = get(key::release_notes);
    description = get(key::description);

    for (int code = 0; code < capability_count; ++code) {
        if (text.contains(QRegularExpression(capability_pattern(code))))
            capabilities.push_back(static_cast<capability>(code));
    }
}

QString descriptor::get(key k) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return header_value(text, tag_name(k));
}

bool descriptor::has_capability(capability c) const
{
    for (capability own : capabilities) {
        if (own == c)
            return true;
    }
    return false;
}

} // namespace script
