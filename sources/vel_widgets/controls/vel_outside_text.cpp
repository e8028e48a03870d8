#include "vel_widgets/controls/vel_outside_text.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVariant>

#include <algorithm>

namespace Vel_widgets {

namespace {

// Answers every image or style sheet the markup names with nothing, so that
// reading the markup in touches no file.
class resource_free_document : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// How much of a name is kept and read.
struct walk_limits
{
    // Characters that take room.
    qsizetype characters;
    // UTF-16 units kept, marks included: a few per character on average.
    qsizetype units;
    // UTF-16 units read: a run of characters that are left out (direction
    // controls, marks past the bound) ends the walk here.
    qsizetype scanned;
    // Line breaks and other controls as blanks.
    bool one_line;
};

walk_limits name_limits(int characters)
{
    const qsizetype shown = std::max(characters, 1);
    const qsizetype units = 4 * shown + marks_per_character;
    return {shown, units, 8 * units, true};
}

constexpr walk_limits whole_text{-1, -1, -1, false};

bool beyond(qsizetype count, qsizetype limit)
{
    return limit >= 0 && count > limit;
}

// Embeddings, overrides and isolates: they reorder what follows them up to
// their pop, and a name left unbalanced reorders the line it stands in.
bool isDirectionControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// What joins the character before it and takes no room of its own.
bool followsCharacter(QChar::Category category)
{
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing || category == QChar::Other_Format;
}

bool breaksLine(char32_t c, QChar::Category category)
{
    return category == QChar::Other_Control || c == 0x2028 || c == 0x2029;
}

struct walked
{
    QString text;
    // Something of the text was not read.
    bool cut = false;
};

walked walk(QStringView text, const walk_limits& limits)
{
    walked out;
    out.text.reserve(limits.units >= 0 ? std::min(text.size(), limits.units) : text.size());
    qsizetype characters = 0;
    int marks = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (limits.scanned >= 0 && i >= limits.scanned) {
            out.cut = true;
            break;
        }
        char32_t c = text[i].unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        }
        const QStringView units = text.mid(i, length);
        i += length;
        const QChar::Category category = QChar::category(c);
        if (isDirectionControl(c)) {
            continue;
        }
        if (followsCharacter(category)) {
            if (marks >= marks_per_character) {
                continue;
            }
            if (beyond(out.text.size() + length, limits.units)) {
                out.cut = true;
                break;
            }
            ++marks;
            out.text.append(units);
            continue;
        }
        if (beyond(characters + 1, limits.characters) || beyond(out.text.size() + length, limits.units)) {
            out.cut = true;
            break;
        }
        ++characters;
        marks = 0;
        if (limits.one_line && breaksLine(c, category)) {
            out.text.append(QLatin1Char(' '));
        } else {
            out.text.append(units);
        }
    }
    return out;
}

// The beginning of a UTF-8 name that holds all a walk within the limits
// reads (a UTF-16 unit takes at most three bytes), ending between two
// characters.
walked walkUtf8(const std::string& name, const walk_limits& limits)
{
    std::size_t bytes = std::min(name.size(), static_cast<std::size_t>(limits.scanned) * 3);
    const bool more = bytes < name.size();
    while (more && bytes > 0 && (static_cast<unsigned char>(name[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    walked out = walk(QString::fromUtf8(name.data(), static_cast<int>(bytes)), limits);
    out.cut = out.cut || more;
    return out;
}

QString withEllipsis(walked name)
{
    if (name.cut) {
        name.text.append(QChar(0x2026));
    }
    return name.text;
}

QString isolated(const QString& name)
{
    for (int i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        const QChar::Direction direction = QChar::direction(c);
        if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN) {
            // First strong isolate ... pop directional isolate.
            return QChar(0x2068) + name + QChar(0x2069);
        }
    }
    return name;
}

} // namespace

QString shownName(QStringView name, int characters)
{
    return withEllipsis(walk(name, name_limits(characters)));
}

QString shownName(const std::string& name, int characters)
{
    return withEllipsis(walkUtf8(name, name_limits(characters)));
}

QString isolatedName(QStringView name, int characters)
{
    return isolated(shownName(name, characters));
}

QString isolatedName(const std::string& name, int characters)
{
    return isolated(shownName(name, characters));
}

QString editableName(QStringView name, int characters)
{
    return walk(name, name_limits(characters)).text;
}

QString tamedText(QStringView text)
{
    return walk(text, whole_text).text;
}

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

QString inertRichText(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    resource_free_document document;
    document.setHtml(text);
    QString html = QTextDocumentFragment(&document).toHtml();
    // What Qt writes escapes every '<', '>' and '"' of texts and attribute
    // values, so these patterns meet only its own tags and attributes.
    static const QRegularExpression loading(QStringLiteral("<img[^>]*>"
                                                           "|\\sbackground=\"[^\"]*\""
                                                           "|background-image:[^;\"]*;?"),
                                            QRegularExpression::CaseInsensitiveOption);
    html.remove(loading);
    return html;
}

} // namespace Vel_widgets
