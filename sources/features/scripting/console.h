#pragma once

#include "features/scripting/kind.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace script {

// Writes time-stamped lines of one script instance to its owner's script log.
// Takes no lock: the owner's callback must accept calls from several threads.
class console
{
public:
    enum level : int { level_info = 0, level_warning = 1, level_error = 2 };

    // message, prefix ("hh:mm:ss.zzz:" + kind name), sample (-1 for none), level
    using append_callback = std::function<void(const QString&, const QString&, std::int64_t, int)>;

    console(script::kind k, append_callback cb_append);

    void info(const QString& msg, std::int64_t sample = -1) const;
    void warning(const QString& msg, std::int64_t sample = -1) const;
    void error(const QString& msg, std::int64_t sample = -1) const;

    script::kind get_kind() const { return kind; }

private:
    void write(const QString& msg, std::int64_t sample, int level) const;

    script::kind kind;
    QString kind_name;
    append_callback cb_append;
};

} // namespace script
