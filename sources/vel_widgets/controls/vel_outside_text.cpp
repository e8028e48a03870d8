#include "vel_widgets/controls/vel_outside_text.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVariant>

namespace Vel_widgets {

namespace {

// Answers every image or style sheet the markup names with nothing, so that
// reading the markup in touches no file.
class resource_free_document : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

} // namespace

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
