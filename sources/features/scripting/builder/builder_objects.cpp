/*
 * Rewrites a script's text before it runs, so that objects defined in other library files are part
 * of it. resolve walks the program call by call, has extract cut the definition out of the named
 * file, and puts a renamed reference where the call stood. The copies join the program only after
 * the walk, so calls inside them are not resolved.
 */
#include "features/scripting/builder/builder_objects.h"

#include "features/scripting/console.h"
#include "features/scripting/source.h"

#include <QRegularExpression>

namespace script {
namespace builder_objects {

namespace {

const QString call_text = QStringLiteral("Zelvaro.load_builder_object");

} // namespace

QString extract(const QString& text, const QString& object_name)
{
    // The pattern needs a newline before the definition, so one on the very first line of the text
    // is not found.
    static const QRegularExpression definition(QStringLiteral("\\n\\s*Zelvaro\\.BuilderObject\\s*=\\s*\\{"));
    const QRegularExpressionMatch match = definition.match(text);
    if (!match.hasMatch())
        return QString();
    const int begin = match.capturedStart();
    // Braces are counted as they come: strings and comments are not told apart.
    int end = text.size();
    int depth = 0;
    // Over "{ a: { } }" the depth goes 1, 2, 1, 0, and the block ends just past the brace that
    // reaches 0.
    for (int i = text.indexOf(QLatin1Char('{'), begin); i >= 0 && i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}') && --depth == 0) {
            end = i + 1;
            break;
        }
    }
    QString block = text.mid(begin, end - begin);
    // References the object makes to itself inside the block follow the new name too.
    block.replace(QStringLiteral("BuilderObject"), object_name);
    return block;
}

QString object_name_for(const QString& file_name)
{
    // Both "pwm.js" and "pwm.v2.js" give BuilderObject_pwm.
    return QStringLiteral("BuilderObject_") + file_name.section(QLatin1Char('.'), 0, 0).simplified();
}

QString resolve(const QString& program, const script::console& console)
{
    QString text = program;
    QString appended;
    int position = text.indexOf(call_text);
    while (position >= 0) {
        // The argument must be written in double quotes.
        const int open_quote = text.indexOf(QLatin1Char('"'), position);
        const int close_quote = open_quote < 0 ? -1 : text.indexOf(QLatin1Char('"'), open_quote + 1);
        const QString file_name =
            close_quote < 0 ? QString() : text.mid(open_quote + 1, close_quote - open_quote - 1);
        const QString object_name = object_name_for(file_name);
        const QString object = file_name.isEmpty()
                                   ? QString()
                                   : extract(read_program_text(library_source(file_name)), object_name);
        if (object.isEmpty()) {
            console.warning(QStringLiteral("Couldn't find BuilderObject for script ") + file_name +
                                QStringLiteral("\nEnsure script exists and have a BuilderObject defined"),
                            -1);
            // The failed call still stands at position, so going on would find it again without
            // end.
            break;
        }
        appended += QStringLiteral("\n\r") + object;
        // The rest of the line (the call's argument) becomes a comment.
        text.replace(position, call_text.size(),
                     QStringLiteral("Zelvaro.") + object_name + QStringLiteral("; //"));
        // The line now reads Zelvaro.BuilderObject_pwm; //("pwm.js"); for "pwm.js", so searching
        // from the same position finds the next call.
        position = text.indexOf(call_text, position);
    }
    return text + appended;
}

} // namespace builder_objects
} // namespace script
