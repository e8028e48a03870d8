/*
 * Stamps each script message with the current time and the script's kind and hands it to the
 * owner's callback; the three public calls differ just in the level they pass to write.
 */
#include "features/scripting/console.h"

#include "vel_cpp/utils/vel_assert.h"

#include <QTime>

namespace script {

console::console(script::kind k, append_callback cb)
    : kind(k), kind_name(script::kind_name(k)), cb_append(std::move(cb))
{}

void console::info(const QString& msg, std::int64_t sample) const
{
    write(msg, sample, level_info);
}

void console::warning(const QString& msg, std::int64_t sample) const
{
    write(msg, sample, level_warning);
}

void console::error(const QString& msg, std::int64_t sample) const
{
    write(msg, sample, level_error);
}

void console::write(const QString& msg, std::int64_t sample, int level) const
{
    VEL_ASSERT(cb_append != nullptr);
    // The time is the wall clock at writing, unrelated to sample.
    const QString prefix = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + ':' + kind_name;
    cb_append(msg, prefix, sample, level);
}

} // namespace script
