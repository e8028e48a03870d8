// Strings and byte arrays share their data through a reference count at the
// start of the data. The program's own copies and destructors change it in
// instrumented code (an atomic read-modify-write the sanitizer orders
// through); Qt's out-of-line assignments and detaching changes do it where
// the sanitizer cannot see, and the holder that lets go last frees the data
// while the others' reads still look unordered.
//
// Before such a call lets go of the data, the shim does what the count's
// change stands for: publishes what this thread did with the data and sees
// what the holders before it did. A detaching copy of data other holders
// still share only reads it, which cannot race with anything but its end:
// it is left unchecked. A string not shared (a count of one) grows or is
// freed in place under the sanitizer's eye, as before.

#include "shim.h"

#include <QByteArray>
#include <QString>

using tsan_shim::next;
using tsan_shim::qt_machinery;

namespace {

// A QString's or QByteArray's only member.
QArrayData* data_of(const void* object)
{
    return *static_cast<QArrayData* const*>(object);
}

int holders(const QArrayData* data)
{
    return data->ref.atomic.loadRelaxed(); // -1: static, 0: never shared
}

void letting_go(QArrayData* data)
{
    if (holders(data) > 0) {
        __tsan_acquire(data);
        __tsan_release(data);
    }
}

// Runs a change of the object's data: unchecked while other holders share
// the data it copies before changing.
template <class Change>
decltype(auto) changing(const void* object, Change change)
{
    QArrayData* const data = data_of(object);
    if (holders(data) > 1) {
        letting_go(data);
        const qt_machinery machinery;
        return change();
    }
    return change();
}

} // namespace

QString& QString::operator=(const QString& other) noexcept
{
    static const auto real = next<QString& (*)(QString*, const QString&)>("_ZN7QStringaSERKS_");
    letting_go(data_of(this));
    return real(this, other);
}

void QString::reallocData(uint alloc, bool grow)
{
    static const auto real = next<void (*)(QString*, uint, bool)>("_ZN7QString11reallocDataEjb");
    changing(this, [&] { real(this, alloc, grow); });
}

QString& QString::append(const QString& text)
{
    static const auto real = next<QString& (*)(QString*, const QString&)>("_ZN7QString6appendERKS_");
    return changing(this, [&]() -> QString& { return real(this, text); });
}

QString& QString::append(QLatin1String text)
{
    static const auto real = next<QString& (*)(QString*, QLatin1String)>("_ZN7QString6appendE13QLatin1String");
    return changing(this, [&]() -> QString& { return real(this, text); });
}

QString& QString::append(QChar character)
{
    static const auto real = next<QString& (*)(QString*, QChar)>("_ZN7QString6appendE5QChar");
    return changing(this, [&]() -> QString& { return real(this, character); });
}

QString& QString::append(const QChar* text, int length)
{
    static const auto real = next<QString& (*)(QString*, const QChar*, int)>("_ZN7QString6appendEPK5QChari");
    return changing(this, [&]() -> QString& { return real(this, text, length); });
}

void QString::resize(int size)
{
    static const auto real = next<void (*)(QString*, int)>("_ZN7QString6resizeEi");
    changing(this, [&] { real(this, size); });
}

QByteArray& QByteArray::operator=(const QByteArray& other) noexcept
{
    static const auto real = next<QByteArray& (*)(QByteArray*, const QByteArray&)>("_ZN10QByteArrayaSERKS_");
    letting_go(data_of(this));
    return real(this, other);
}

void QByteArray::reallocData(uint alloc, Data::AllocationOptions options)
{
    static const auto real = next<void (*)(QByteArray*, uint, Data::AllocationOptions)>(
        "_ZN10QByteArray11reallocDataEj6QFlagsIN10QArrayData16AllocationOptionEE");
    changing(this, [&] { real(this, alloc, options); });
}

QByteArray& QByteArray::append(const QByteArray& bytes)
{
    static const auto real = next<QByteArray& (*)(QByteArray*, const QByteArray&)>("_ZN10QByteArray6appendERKS_");
    return changing(this, [&]() -> QByteArray& { return real(this, bytes); });
}

QByteArray& QByteArray::append(const char* text)
{
    static const auto real = next<QByteArray& (*)(QByteArray*, const char*)>("_ZN10QByteArray6appendEPKc");
    return changing(this, [&]() -> QByteArray& { return real(this, text); });
}

QByteArray& QByteArray::append(const char* bytes, int length)
{
    static const auto real = next<QByteArray& (*)(QByteArray*, const char*, int)>("_ZN10QByteArray6appendEPKci");
    return changing(this, [&]() -> QByteArray& { return real(this, bytes, length); });
}

QByteArray& QByteArray::append(char character)
{
    static const auto real = next<QByteArray& (*)(QByteArray*, char)>("_ZN10QByteArray6appendEc");
    return changing(this, [&]() -> QByteArray& { return real(this, character); });
}

void QByteArray::resize(int size)
{
    static const auto real = next<void (*)(QByteArray*, int)>("_ZN10QByteArray6resizeEi");
    changing(this, [&] { real(this, size); });
}
