#pragma once

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>

#include <exception>

namespace script {

// Native calls that scripts make (API slots, native functions, the
// conversions of their values) must never let a C++ exception into the
// interpreter: its compiled frames cannot be unwound and the process would
// end. Such a call fails the calling script instead.

// Longest script array a native call takes, in elements: a sparse array
// states a length of up to 2^32 - 1 that it never filled. The same bound as
// the largest binary file read.
constexpr quint32 max_array_length = 16777215;

// "Internal error: " + what.
QString internal_error_text(const char* what);

// Ends the script evaluation of the call's context with the uncatchable error
// internal_error_text(what): the API's state is unknown after the failure.
void fail_call_in(QScriptContext* context, const char* what) noexcept;

// The RangeError of an array longer than max_array_length, raised in the
// engine's current context.
void refuse_long_array(QScriptEngine* js, quint32 length);

// Runs a value conversion of a native call: what it throws fails the
// calling script, and the conversion gives the default value.
template <typename Body>
auto guarded_conversion(QScriptEngine* js, Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::exception& e) {
        if (js != nullptr && js->isEvaluating())
            fail_call_in(js->currentContext(), e.what());
    } catch (...) {
        if (js != nullptr && js->isEvaluating())
            fail_call_in(js->currentContext(), "unknown exception");
    }
    return decltype(body())();
}

// The script form of a container as Qt's sequence conversion makes it (an
// array, element by element), with both conversions guarded and arrays
// longer than max_array_length refused: a refused or failed conversion
// raises its error, and the slot it was meant for is not called.
template <typename Container>
QScriptValue sequence_to_script(QScriptEngine* js, const Container& values)
{
    try {
        QScriptValue array = js->newArray();
        quint32 i = 0;
        for (const auto& value : values)
            array.setProperty(i++, qScriptValueFromValue(js, value));
        return array;
    } catch (const std::exception& e) {
        if (js->isEvaluating())
            fail_call_in(js->currentContext(), e.what());
        return QScriptValue();
    }
}

template <typename Container>
void sequence_from_script(const QScriptValue& array, Container& values)
{
    values.clear();
    QScriptEngine* js = array.engine();
    const bool in_call = js != nullptr && js->isEvaluating();
    try {
        const quint32 length = array.property(QStringLiteral("length")).toUInt32();
        if (length > max_array_length) {
            if (in_call)
                refuse_long_array(js, length);
            return;
        }
        for (quint32 i = 0; i < length; ++i)
            values.push_back(qscriptvalue_cast<typename Container::value_type>(array.property(i)));
    } catch (const std::exception& e) {
        values.clear();
        if (in_call)
            fail_call_in(js->currentContext(), e.what());
    }
}

// qScriptRegisterSequenceMetaType with the conversions above.
template <typename Container>
int register_sequence(QScriptEngine* js)
{
    return qScriptRegisterMetaType<Container>(js, sequence_to_script<Container>,
                                              sequence_from_script<Container>);
}

} // namespace script
