/*
 * Fails a script call in one of two ways: fail_call_in ends the whole evaluation, while
 * refuse_long_array raises an error the script can catch.
 */
#include "features/scripting/core/native_call.h"

#include <QDebug>

namespace script {

QString internal_error_text(const char* what)
{
    return QStringLiteral("Internal error: ") + QString::fromLocal8Bit(what);
}

void fail_call_in(QScriptContext* context, const char* what) noexcept
{
    // Building the text can itself throw, and an exception leaving a noexcept function ends the
    // process.
    try {
        const QString text = internal_error_text(what);
        qWarning() << "Native script call failed:" << text;
        context->engine()->abortEvaluation(context->throwError(text));
    } catch (...) {
        // Nothing more can be done without memory.
    }
}

void refuse_long_array(QScriptEngine* js, quint32 length)
{
    js->currentContext()->throwError(
        QScriptContext::RangeError,
        QStringLiteral("Array too long: %1 elements (at most %2)").arg(length).arg(max_array_length));
}

} // namespace script
