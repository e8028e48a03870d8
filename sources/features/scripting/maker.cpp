/*
 * Puts together the text of a new script from snippet templates in the Qt resources and writes it
 * to the script library. The text starts with the meta information, followed by one section for
 * each chosen capability, in fixed order. Placeholders in the snippets are replaced by the maker's
 * fields, or the lines that use them are removed. Creating the file checks the name and the target
 * before any text is built, and reports failure by returning false with a debug message.
 */
#include "features/scripting/maker.h"

#include "features/scripting/source.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

// Resources of a static library must be registered by code that is linked in.
static void init_snippet_resources()
{
    // The macro declares a global function, so it must be expanded outside any namespace; inside
    // one the name would not link.
    Q_INIT_RESOURCE(js_snippets);
}

namespace script {

namespace {

const QString snippets = QStringLiteral(":/lowlevel/js-snippets/");

} // namespace

QString maker::read_template(const QString& path)
{
    init_snippet_resources();
    QFile file(path);
    // A missing or unreadable snippet gives an empty string, so its section drops out of the
    // script without an error.
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool maker::has(script::capability c) const
{
    return std::find(capabilities.begin(), capabilities.end(), c) != capabilities.end();
}

QString maker::build_text() const
{
    QString text = read_template(snippets + QStringLiteral("meta_info.js"));
    // replace() changes every occurrence and minds letter case, so the snippet must hold these
    // tokens only where the values belong.
    text.replace(QStringLiteral("pname"), name);
    text.replace(QStringLiteral("pdesc"), description);
    text.replace(QStringLiteral("pauthor"), author);
    text.replace(QStringLiteral("purl"), url);
    text +=
        QStringLiteral("\n\r//Type \"template...\" in VSCode editor (with Zelvaro plugin) to generate code "
                       "examples.\n\r");

    if (has(capability::signal_builder)) {
        QString section = read_template(snippets + QStringLiteral("signal_builder.js"));
        if (!builder_template.isEmpty()) {
            section.replace(QStringLiteral("pbldtmp.js"), builder_template);
        } else {
            // The text must match the snippet character for character; if the snippet's line is
            // reworded, nothing is removed and the placeholder name stays in the script.
            section.remove(QStringLiteral("Zelvaro.gui_import_from_decoder(\"pbldtmp.js\");"));
            section.remove(QStringLiteral("var builder = Zelvaro.load_builder_object(\"pbldtmp.js\");"));
        }
        text += section;
    }
    if (has(capability::decoder)) {
        QString section = read_template(snippets + QStringLiteral("decoder.js"));
        if (!decoder_template.isEmpty()) {
            section.replace(QStringLiteral("pdectpl.js"), decoder_template);
        } else {
            section.remove(QStringLiteral("Zelvaro.gui_import_from_decoder(\"pdectpl.js\");"));
            section.remove(QStringLiteral("var decoder_items = Zelvaro.pre_decode(\"pdectpl.js\");"));
        }
        text += section;
        // A demo builder only comes with a decoder.
        if (has(capability::demo_builder))
            text += read_template(snippets + QStringLiteral("demo.js"));
    }
    if (has(capability::trigger))
        text += read_template(snippets + QStringLiteral("trig.js"));
    return text;
}

bool maker::create_new_script()
{
    if (file_name.isEmpty()) {
        qDebug() << "Error: script file name is empty!";
        return false;
    }
    const script::source target = library_source(file_name);
    // Checked before the path is used, so a refused name never reaches the file system calls
    // below.
    if (target.refused) {
        qDebug() << "Error: script file name leaves the script library folder";
        return false;
    }
    const QString path = target.file.filePath();
    // This has to come before open(), since WriteOnly would truncate an existing file.
    if (QFile::exists(path)) {
        // An existing script is never overwritten.
        qDebug() << "Error: script file already exists";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Error: script file cannot be openned";
        return false;
    }
    // Converted once, so that write() can be compared with a count of bytes; the text's own size
    // counts UTF-16 units and may differ for non-ASCII letters.
    const QByteArray bytes = build_text().toLocal8Bit();
    // QFile buffers its output, so a full disk may show up only at the flush; both results are
    // needed to know that the script was written.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        qDebug() << "Error: can't write into file";
        file.close();
        // A half-written script would block the next attempt with "already exists".
        file.remove();
        return false;
    }
    file.close();
    return true;
}

} // namespace script
